// Resource numbers of Zenset's main window, shared by zenset.rc and the code.
#pragma once

#define IDD_MAIN 102
#define IDR_MAIN_MENU 130

#define IDC_MAIN_GROUPS 1000
#define IDC_MAIN_SETTINGS 1001
#define IDC_MAIN_CLOSE 1002
#define IDC_MAIN_ADD 1003
#define IDC_MAIN_REMOVE 1004
#define IDC_MAIN_PROPERTIES 1005
#define IDC_MAIN_USER_LABEL 1021
#define IDC_MAIN_USER 1022

#define ID_FILE_ADD 32771
#define ID_FILE_REMOVE 32772
#define ID_FILE_PROPERTIES 32773
#define ID_FILE_EXIT 32775
#define ID_HELP_ABOUT 32777
#define ID_FILE_ADD_USER 32786
#define ID_HELP_README 32788
#define ID_FILE_FILTERS 32790

// The list's context menu: the first popup is shown, the second only carries Disable.
#define IDR_GROUP_MENU 133
#define ID_GROUP_REMOVE 32780
#define ID_GROUP_PROPERTIES 32781
#define ID_GROUP_ENABLE 32783
#define ID_GROUP_DISABLE 32784

// The system menu's About item (its four low bits are the system's).
#define IDM_ABOUTBOX 16

// The About box.
#define IDD_ABOUT 100
