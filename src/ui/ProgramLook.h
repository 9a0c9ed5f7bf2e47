#pragma once

namespace marovane {

// Before the QApplication exists: what the HTML view needs of the process.
void prepareApplication();
// After: names, the window icon and the font every window of the program uses.
void applyProgramLook();

} // namespace marovane
