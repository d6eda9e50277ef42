#pragma once

namespace horavox {

// Hands a document, program or URL (code page 936 bytes) to the shell's opener on a thread
// of its own and returns at once; the result is not looked at.
void OpenWithShell(const char* target);
// Menu 帮助: the project's web page.
void OpenWebPage();
// Menu 关于: no owner, no icon, one OK button, modal for the whole program. Its own message
// loop keeps the timer ticking and the serial link delivering while it is open.
void ShowAbout();

} // namespace horavox
