#pragma once
class QApplication;

namespace belvaro::ui {

// The light look of the whole application: the "Fusion" style, a light
// palette and the application style sheet. Called once at start-up, after the
// application object exists and before the main window is built.
void apply_light_theme(QApplication& app);

}  // namespace belvaro::ui
