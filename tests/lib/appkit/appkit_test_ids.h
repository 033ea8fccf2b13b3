// Resource numbers of the appkit tests' windows, shared by appkit_test.rc and the tests.
#pragma once

#define IDD_LIST 100
#define IDD_TABS 101
#define IDD_TAB_PAGE 102
#define IDD_MAIN 103

#define IDR_MAIN_MENU 200
#define IDR_CONTEXT_MENU 201
#define IDR_ACCELERATORS 202

#define IDC_LIST 1001
#define IDC_OTHER_LIST 1002
#define IDC_TABS 1003
#define IDC_GENERAL_EDIT 1004
#define IDC_GENERAL_CHECK 1005
#define IDC_SERVER_BUTTON 1006
#define IDC_STATUS 1007

#define ID_REFRESH 40001
#define ID_EXIT 40002
#define ID_DETAILS 40003
#define ID_GRAYED 40004
#define ID_OPEN 40010
#define ID_RENAME 40011
#define ID_DELETE 40012
