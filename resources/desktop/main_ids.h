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
