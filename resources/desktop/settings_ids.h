// Resource numbers of the server and identity settings dialog, shared by dialogs.rc and
// the code.
#pragma once

#define IDD_SETTINGS 134

#define IDC_SET_SERVER 1010
#define IDC_SET_PORT 1011
#define IDC_SET_LOGIN 1025
#define IDC_SET_USER_NAME 1026
#define IDC_SET_PASSWORD 1027
#define IDC_SET_USER_NAME_LABEL 1028
#define IDC_SET_PASSWORD_LABEL 1029
#define IDC_SET_REAL_NAME 1032
#define IDC_SET_EMAIL 1033
#define IDC_SET_REAL_NAME_LABEL 1041
#define IDC_SET_EMAIL_LABEL 1042
#define IDC_SET_TABS 1052
#define IDC_SET_SERVER_LABEL 1053
#define IDC_SET_PORT_LABEL 1054
