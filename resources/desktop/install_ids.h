// Resource numbers of the installation dialogs, shared by install.rc and the code.
#pragma once

#define IDB_INSTALL_USERS 132
#define IDD_INSTALL_USERS 136
#define IDD_USERS_INSTALLED 137

#define IDC_INSTALL_USER_LIST 1001
