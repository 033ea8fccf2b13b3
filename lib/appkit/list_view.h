// A report-style list view control of a dialog, by its window: columns, rows of texts
// each with a pointer-sized data value, selection and sorting. It holds no state of its
// own; the control keeps the rows.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace appkit {

class ListView {
 public:
  explicit ListView(HWND control = nullptr) : hwnd_(control) {}

  HWND hwnd() const { return hwnd_; }

  // Whole rows selected and grid lines (extended styles the template cannot give).
  void setFullRowSelect(bool gridLines = false);

  // Appends a column; format is LVCFMT_LEFT, LVCFMT_RIGHT or LVCFMT_CENTER. Returns its
  // index, -1 on failure.
  int addColumn(const std::string& text, int width, int format = LVCFMT_LEFT);
  int columnCount() const;
  int columnWidth(int column) const;
  void setColumnWidth(int column, int width);

  // Inserts a row before index (at the end when index is past the last row) with one
  // text per column (missing ones empty) and its data. Returns its index, -1 on failure.
  int insertRow(int index, const std::vector<std::string>& texts, LPARAM data);
  bool setText(int row, int column, const std::string& text);
  std::string text(int row, int column) const;
  LPARAM rowData(int row) const;
  // The row whose data is data, or -1.
  int findData(LPARAM data) const;
  int rowCount() const;
  bool remove(int row);
  void clear();

  // Rows selected, in ascending order.
  std::vector<int> selectedRows() const;
  // Makes row the only selected row (-1: none); with focus it also gets the focus mark
  // and is scrolled into view.
  void select(int row, bool focus = true);

  // Orders the rows by compare on their data values: negative when the first comes
  // first, 0 when equal, positive otherwise. An exception from compare ends the sort and
  // comes out of sort() (not through the control).
  void sort(const std::function<int(LPARAM, LPARAM)>& compare);

 private:
  HWND hwnd_;
};

}  // namespace appkit
