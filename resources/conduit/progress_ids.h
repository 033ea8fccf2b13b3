// Resource numbers of Zennet.dll's sync progress window, shared by zennet.rc and the code.
#pragma once

#define IDD_SYNC_PROGRESS 138
#define IDC_PROGRESS_BAR 1024
#define IDC_PROGRESS_TEXT 1027
