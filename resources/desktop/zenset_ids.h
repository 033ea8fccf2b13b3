// Resource numbers of the whole program Zenset, shared by zenset.rc and the code.
#pragma once

#define IDI_ZENSET 128

#define IDS_ABOUT_ZENNET 101
#define IDS_PROGRAM_TITLE 102
#define IDS_SOCKETS_FAILED 103
