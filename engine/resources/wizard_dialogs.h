// Control ids the wizard's dialog templates share (the progress dialog
// PROGRESSDLG3 so far). The header controls are those of every "3" template.
#pragma once
#define IDC_WIZ_CANCEL 1003
#define IDC_WIZ_PROGRESS 1007
#define IDC_WIZ_PROMPT 1009
#define IDC_WIZ_DETAIL 1011
#define IDC_WIZ_HEADER_BAND 1032
#define IDC_WIZ_HEADER_LINE1 1034
#define IDC_WIZ_HEADER_LINE2 1035
