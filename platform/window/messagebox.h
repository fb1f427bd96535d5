// A modal message box with no owner window and only an OK button.
// Where no display can be opened it returns at once; the caller has already written the text to
// standard error, so a headless run never blocks and never loses the message.
#pragma once

void platform_messageBox(const char* title, const char* text);
