#include "app/window_size.h"

#include <QEvent>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include "app/user_settings.h"

namespace quarvel::app {

namespace {

QString SizeKey(const QWidget& window) { return window.objectName() + QStringLiteral("/taille"); }

// Keeps the size of the window it watches each time the window is hidden (closed).
class SizeKeeper : public QObject {
 public:
  explicit SizeKeeper(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Hide) UserSettings()->setValue(SizeKey(window_), window_.size());
    return false;
  }

 private:
  QWidget& window_;
};

}  // namespace

void KeepWindowSize(QWidget& window, QSize defaultSize) {
  QSize size = UserSettings()->value(SizeKey(window), defaultSize).toSize();
  if (!size.isValid()) size = defaultSize;
  if (const QScreen* screen = window.screen()) size = size.boundedTo(screen->availableSize());
  window.resize(size);
  new SizeKeeper(window);  // owned by the window
}

}  // namespace quarvel::app
