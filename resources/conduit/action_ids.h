// Resource numbers of the HotSync action dialog, shared by action.rc and the code.
#pragma once

#define IDD_HOTSYNC_ACTION 103
#define IDB_HOTSYNC_ACTION 130

#define IDC_ACTION_DO_NOTHING 1000
#define IDC_ACTION_SYNCHRONIZE 1001
#define IDC_ACTION_SET_DEFAULT 1002
#define IDC_ACTION_OPTIONS 1008
