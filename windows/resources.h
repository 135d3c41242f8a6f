#ifndef RESOURCES_H
#define RESOURCES_H

// Identifiers of the program's resources, shared by the resource scripts
// and the code. Control identifiers keep clear of IDOK and IDCANCEL, which
// the keyboard handling of dialogs sends for Enter and Esc.

#define IDD_FMMAIN 100
#define IDB_LOOKUP 101

#define IDC_LABEL1 1001
#define IDC_LABEL2 1002
#define IDC_BTLOOKUP 1003
#define IDC_EDDOMAIN 1004
#define IDC_MERESULTS 1005
#define IDC_BUTTON1 1006
#define IDC_EDIT1 1007

// What a screen reader is told of a control, as strings: its name at the
// control's identifier plus IDS_ACCESSIBLE_NAME, its description at the
// identifier plus IDS_ACCESSIBLE_DESCRIPTION (accessibility.h).
#define IDS_ACCESSIBLE_NAME 1000
#define IDS_ACCESSIBLE_DESCRIPTION 2000

#endif // RESOURCES_H
