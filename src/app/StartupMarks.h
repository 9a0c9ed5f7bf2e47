#pragma once

class QWidget;

namespace marovane {

// Marks of the start-up in the log ("marovane.startup"), each with the milliseconds since main()
// began, so the start-up can be timed from outside and its steps told apart.
namespace StartupMarks {

// The first thing main() does.
void begin();
void note(const char *what);
// Notes "window shown" when the window is first exposed on the screen.
void watchFirstExpose(QWidget *window);

} // namespace StartupMarks

} // namespace marovane
