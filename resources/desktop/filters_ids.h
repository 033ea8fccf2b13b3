// Resource numbers of the filters window and its rule dialog, shared by dialogs.rc and
// the code.
#pragma once

#define IDD_FILTERS 140
#define IDD_FILTER_RULE 141

#define IDC_FILT_LIST_LABEL 1100
#define IDC_FILT_LIST 1101
#define IDC_FILT_ADD 1102
#define IDC_FILT_EDIT 1103
#define IDC_FILT_REMOVE 1104

#define IDC_RULE_HEADER_LABEL 1110
#define IDC_RULE_HEADER 1111
#define IDC_RULE_KIND_LABEL 1112
#define IDC_RULE_KIND 1113
#define IDC_RULE_TEXT_LABEL 1114
#define IDC_RULE_TEXT 1115
#define IDC_RULE_GROUP_LABEL 1116
#define IDC_RULE_GROUP 1117
