/*
 * Turns each call into messages to the list view control, whose window handle is the only thing
 * kept, so copies of a ListView work on the same rows. Rows are addressed by index, which shifts
 * with inserts, removals and sorting; the data value stays with its row, and findData() leads from
 * it back to the current index. sort() passes the control a plain callback and carries an
 * exception from the comparison around it.
 */
#include "lib/appkit/list_view.h"

#include <exception>

namespace appkit {

namespace {

// The comparison and whatever it threw, handed to the control's callback.
struct SortContext {
  const std::function<int(LPARAM, LPARAM)>* compare;
  std::exception_ptr failure;
};

int CALLBACK compareRows(LPARAM a, LPARAM b, LPARAM context) {
  SortContext* sort = reinterpret_cast<SortContext*>(context);
  // After a failure the control still finishes its sort, but compare is not called again; the
  // remaining pairs count as equal.
  if (sort->failure) return 0;
  try {
    return (*sort->compare)(a, b);
  } catch (...) {
    // Nothing may unwind through the control: sort() rethrows it.
    sort->failure = std::current_exception();
    return 0;
  }
}

}  // namespace

void ListView::setFullRowSelect(bool gridLines) {
  const DWORD styles = LVS_EX_FULLROWSELECT | (gridLines ? LVS_EX_GRIDLINES : 0);
  // The first value is the mask of styles to change, so other extended styles keep their state.
  SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
}

int ListView::addColumn(const std::string& text, int width, int format) {
  LVCOLUMNA column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = format;
  column.cx = width;
  column.pszText = const_cast<char*>(text.c_str());
  // The current column count as index puts the new column after the last one.
  return int(SendMessageA(hwnd_, LVM_INSERTCOLUMNA, columnCount(),
                          reinterpret_cast<LPARAM>(&column)));
}

int ListView::columnCount() const {
  HWND header = reinterpret_cast<HWND>(SendMessageA(hwnd_, LVM_GETHEADER, 0, 0));
  return header ? int(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int ListView::columnWidth(int column) const {
  return int(SendMessageA(hwnd_, LVM_GETCOLUMNWIDTH, column, 0));
}

void ListView::setColumnWidth(int column, int width) {
  SendMessageA(hwnd_, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0));
}

int ListView::insertRow(int index, const std::vector<std::string>& texts, LPARAM data) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index < 0 ? 0 : index;
  item.lParam = data;
  item.pszText = const_cast<char*>(texts.empty() ? "" : texts[0].c_str());
  const int row = int(SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return -1;
  // Uses the index the control returned, not the one asked for: index 99 in a list of 3 rows comes
  // back as 3.
  for (size_t column = 1; column < texts.size(); ++column) setText(row, int(column), texts[column]);
  return row;
}

bool ListView::setText(int row, int column, const std::string& text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text.c_str());
  return SendMessageA(hwnd_, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item)) != 0;
}

std::string ListView::text(int row, int column) const {
  // The control copies at most the buffer's size and returns the length copied: a text
  // that fills the buffer may have been cut, so the buffer grows.
  std::vector<char> buffer(256);
  for (;;) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = int(buffer.size());
    const int length =
        int(SendMessageA(hwnd_, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item)));
    // With 256 bytes, up to 254 characters are taken as complete; 255 is the most that fits beside
    // the NUL, so it may be a cut text and the loop retries with 512.
    if (length < int(buffer.size()) - 1) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

LPARAM ListView::rowData(int row) const {
  LVITEMA item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  // A failed read also gives 0, the same as a row whose data is 0.
  if (!SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return item.lParam;
}

int ListView::findData(LPARAM data) const {
  LVFINDINFOA find = {};
  find.flags = LVFI_PARAM;
  find.lParam = data;
  // Starting at -1 searches from the first row, so among rows with equal data the lowest index is
  // found.
  return int(SendMessageA(hwnd_, LVM_FINDITEMA, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
}

int ListView::rowCount() const { return int(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

bool ListView::remove(int row) { return SendMessageA(hwnd_, LVM_DELETEITEM, row, 0) != 0; }

void ListView::clear() { SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0); }

std::vector<int> ListView::selectedRows() const {
  std::vector<int> rows;
  int row = -1;
  // The search starts after the given row, so -1 includes row 0 and each hit is the start of the
  // next step.
  while ((row = int(SendMessageA(hwnd_, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED))) >= 0) {
    rows.push_back(row);
  }
  return rows;
}

void ListView::select(int row, bool focus) {
  LVITEMA item = {};
  item.stateMask = LVIS_SELECTED;
  item.state = 0;
  // Row -1 stands for every row.
  SendMessageA(hwnd_, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
  if (row < 0) return;
  // Without focus the mask leaves out LVIS_FOCUSED, so the focus mark stays where it was.
  item.stateMask = LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0);
  item.state = item.stateMask;
  SendMessageA(hwnd_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  if (focus) SendMessageA(hwnd_, LVM_ENSUREVISIBLE, row, FALSE);
}

void ListView::sort(const std::function<int(LPARAM, LPARAM)>& compare) {
  SortContext context{&compare, nullptr};
  // The context may live on the stack because SendMessage returns only after the sort is done. The
  // control calls compareRows with the rows' data values, not their indexes.
  SendMessageA(hwnd_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
               reinterpret_cast<LPARAM>(&compareRows));
  if (context.failure) std::rethrow_exception(context.failure);
}

}  // namespace appkit
