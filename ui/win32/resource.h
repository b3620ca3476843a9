// SPDX-License-Identifier: MIT
#pragma once

// Resource ids, shared by the resource script and the code. Plain macros: the resource compiler
// reads this file too.

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN 102
#define IDD_STOP_QUESTION 103
#define IDR_MAINFRAME 128

#define IDC_TRANSFER_LOG 1000
#define IDC_CONNECTION_TEXT 1001
#define IDC_PROGRESS 1002
#define IDC_TRANSFER_BUTTON 1003
#define IDC_TRANSFER_TEXT 1004
#define IDC_ERROR_LIST 1006
#define IDC_QUESTION_TEXT 1010
#define IDC_STOP 1011

// The about item of the system menu; system commands keep their low four bits for the system.
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
