// The live view of the hidden browser's page.
#include "ui/live_view_window.h"

#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cstdlib>


namespace tavrimo {
namespace {

// Shows the pictures that a LivePage sends and passes a person's mouse, wheel, keys and text back
// to it. The constructor installs the picture handler, which keeps the latest fitting picture for
// paintEvent while showing_ is set. ShowPage and resizing give the page the window's size and
// start the pictures; HidePage and closing stop them. The window refers to the page without owning
// it, so the page must outlive the window.
int Modifiers(Qt::KeyboardModifiers modifiers) {
  int bits = 0;
  if (modifiers & Qt::AltModifier) bits |= PageModifier::kAlt;
  if (modifiers & Qt::ControlModifier) bits |= PageModifier::kCtrl;
  if (modifiers & Qt::MetaModifier) bits |= PageModifier::kMeta;
  if (modifiers & Qt::ShiftModifier) bits |= PageModifier::kShift;
  return bits;
}

// Qt names no button for a plain move, so moves arrive here too and give kNone.
PageMouseInput::Button ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return PageMouseInput::Button::kLeft;
    case Qt::RightButton: return PageMouseInput::Button::kRight;
    case Qt::MiddleButton: return PageMouseInput::Button::kMiddle;
    default: return PageMouseInput::Button::kNone;
  }
}

// Uses the bits of the DOM "buttons" value: left and right held together give 1 + 2 = 3.
int ButtonsHeld(Qt::MouseButtons buttons) {
  return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
         (buttons & Qt::MiddleButton ? 4 : 0);
}

// Keys that carry no text, with their DOM key, DOM code and Windows virtual key code.
struct NamedKey {
  int qtKey;
  const char* key;
  const char* code;
  int virtualKey;
};
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Return, "Enter", "Enter", 13},        {Qt::Key_Enter, "Enter", "NumpadEnter", 13},
    {Qt::Key_Backspace, "Backspace", "Backspace", 8}, {Qt::Key_Tab, "Tab", "Tab", 9},
    {Qt::Key_Escape, "Escape", "Escape", 27},      {Qt::Key_Delete, "Delete", "Delete", 46},
    {Qt::Key_Left, "ArrowLeft", "ArrowLeft", 37},  {Qt::Key_Up, "ArrowUp", "ArrowUp", 38},
    {Qt::Key_Right, "ArrowRight", "ArrowRight", 39}, {Qt::Key_Down, "ArrowDown", "ArrowDown", 40},
    {Qt::Key_Home, "Home", "Home", 36},            {Qt::Key_End, "End", "End", 35},
    {Qt::Key_PageUp, "PageUp", "PageUp", 33},      {Qt::Key_PageDown, "PageDown", "PageDown", 34},
};

// Null tells the key handlers that the key is not in the table, so it is text or a shortcut.
const NamedKey* FindNamedKey(int qtKey) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.qtKey == qtKey) return &named;
  }
  return nullptr;
}

}  // namespace

// Wide enough for the service's slider check, tall enough for its picture and its sign-in panel.
const QSize LiveViewWindow::kSize(480, 720);

LiveViewWindow::LiveViewWindow(LivePage& page, QWidget* owner) : QWidget(owner, Qt::Window), page_(page) {
  setObjectName(QStringLiteral("LiveViewWindow"));
  resize(kSize);
  // Without tracking, Qt reports moves only while a button is held, and the page would see no
  // hovering.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Qt no longer clears the background, so paintEvent has to fill the whole window itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  page_.SetPictureHandler([this](const PageFrame& frame) {
    QImage picture;
    // showing_ is tested first, so a picture that arrives after the stop is dropped without being
    // decoded.
    if (!showing_ || !picture.loadFromData(reinterpret_cast<const uchar*>(frame.jpeg.data()),
                                           static_cast<int>(frame.jpeg.size()), "JPEG")) {
      return;
    }
    // Right after the page takes a new size, the browser may still send a picture of the old one under the new
    // size: its shape gives it away, and the next picture is right.
    if (frame.pageWidth > 0 && frame.pageHeight > 0 &&
        std::abs(picture.height() - picture.width() * frame.pageHeight / frame.pageWidth) > 2) {
      // For a page of 480 x 720, a picture 480 wide should be 720 high; one of 480 x 600 is 120
      // off and is dropped. Two pixels are allowed for rounding, and the test for sizes above zero
      // keeps the division valid.
      return;
    }
    frame_ = picture;
    pageSize_ = QSize(frame.pageWidth, frame.pageHeight);
    // Counts accepted pictures, not repaints: Qt may join several update() calls into one paint.
    ++framesShown_;
    update();
  });
}

// The handler holds this window's pointer, so it must be gone before the window is.
LiveViewWindow::~LiveViewWindow() { page_.SetPictureHandler(nullptr); }

void LiveViewWindow::ShowPage(const QString& title) {
  setWindowTitle(title);
  if (!showing_) {
    // Set before the pictures start, as the handler drops whatever comes while it is false. A page
    // already showing only gets its new title and comes to the front.
    showing_ = true;
    page_.SetViewSize(width(), height());
    page_.StartPictures(width(), height());
  }
  show();
  raise();
  activateWindow();
  setFocus();
}

// hide() raises no close event, so onClosedByPerson is not called on this way.
void LiveViewWindow::HidePage() {
  StopPictures();
  hide();
}

void LiveViewWindow::StopPictures() {
  // Makes a second stop harmless, as when HidePage follows a close.
  if (!showing_) return;
  showing_ = false;
  page_.StopPictures();
}

void LiveViewWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // The picture keeps its shape and sits at the top left: one of 480 x 720 in a window of 600 x
  // 720 leaves 120 white pixels on the right.
  if (!frame_.isNull()) painter.drawImage(QRect(QPoint(0, 0), frame_.size().scaled(size(), Qt::KeepAspectRatio)), frame_);
}

void LiveViewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // While nothing is shown the new size need not be sent, as ShowPage reads the current one.
  if (!showing_) return;
  page_.SetViewSize(width(), height());
  page_.StartPictures(width(), height());  // pictures of the new size
}

void LiveViewWindow::closeEvent(QCloseEvent* event) {
  StopPictures();
  event->accept();
  // Called last, when the pictures have already stopped.
  if (onClosedByPerson) onClosedByPerson();
}

// The page's viewport is the window's size, so a point of the window is the same point of the page.
void LiveViewWindow::SendMouse(QMouseEvent* event, PageMouseInput::Type type, int clickCount) {
  PageMouseInput input;
  input.type = type;
  input.button = ButtonOf(event->button());
  input.x = event->position().x();
  input.y = event->position().y();
  input.buttons = ButtonsHeld(event->buttons());
  input.clickCount = clickCount;
  input.modifiers = Modifiers(event->modifiers());
  page_.Mouse(input);
}

void LiveViewWindow::mousePressEvent(QMouseEvent* event) {
  setFocus();
  SendMouse(event, PageMouseInput::Type::kPress, 1);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so it goes on as
// a press with count 2.
void LiveViewWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  SendMouse(event, PageMouseInput::Type::kPress, 2);
}

void LiveViewWindow::mouseReleaseEvent(QMouseEvent* event) {
  SendMouse(event, PageMouseInput::Type::kRelease, 1);
}

void LiveViewWindow::mouseMoveEvent(QMouseEvent* event) {
  SendMouse(event, PageMouseInput::Type::kMove, 0);
}

void LiveViewWindow::wheelEvent(QWheelEvent* event) {
  PageMouseInput input;
  input.type = PageMouseInput::Type::kWheel;
  input.x = event->position().x();
  input.y = event->position().y();
  input.modifiers = Modifiers(event->modifiers());
  // Qt counts eighths of a degree, up positive; a page counts pixels, down positive: one notch of 15 degrees is
  // 100 pixels, as desktop browsers scroll.
  input.deltaX = -event->angleDelta().x() * 100.0 / 120.0;
  // One notch up is 120 in Qt and becomes -100; a fine wheel's step of 30 becomes -25.
  input.deltaY = -event->angleDelta().y() * 100.0 / 120.0;
  page_.Mouse(input);
  event->accept();
}

void LiveViewWindow::keyPressEvent(QKeyEvent* event) {
  const NamedKey* named = FindNamedKey(event->key());
  const bool shortcut = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  // Plain printable text goes in as text, not as a key. Shift is no shortcut here, since Qt's text
  // already holds the capital: Shift+A inserts "A", while Ctrl+A goes on as a key.
  if (named == nullptr && !shortcut && !event->text().isEmpty() && event->text().at(0).isPrint()) {
    page_.InsertText(event->text().toStdString());
    return;
  }
  PageKeyInput input;
  input.modifiers = Modifiers(event->modifiers());
  if (named != nullptr) {
    input.key = named->key;
    input.code = named->code;
    input.virtualKeyCode = named->virtualKey;
  } else {
    input.key = event->text().toStdString();
    // Qt's codes for A to Z are the ASCII capitals, 65 to 90, which are also the Windows virtual
    // key codes. Ctrl+C thus gives 67 and "KeyC"; other keys get 0 and no code.
    input.virtualKeyCode = event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z ? event->key() : 0;
    if (input.virtualKeyCode != 0) input.code = "Key" + std::string(1, static_cast<char>(event->key()));
  }
  page_.Key(input);
  if (named != nullptr && named->qtKey == Qt::Key_Tab) event->accept();
}

void LiveViewWindow::keyReleaseEvent(QKeyEvent* event) {
  const NamedKey* named = FindNamedKey(event->key());
  // Typed text went in through InsertText without a key press, so it has no release to report.
  if (named == nullptr) return;
  PageKeyInput input;
  input.type = PageKeyInput::Type::kUp;
  input.key = named->key;
  input.code = named->code;
  input.virtualKeyCode = named->virtualKey;
  input.modifiers = Modifiers(event->modifiers());
  page_.Key(input);
}

void LiveViewWindow::inputMethodEvent(QInputMethodEvent* event) {
  // Only finished text reaches the page; while a person is still composing, the commit string is
  // empty and nothing is sent.
  if (!event->commitString().isEmpty()) page_.InsertText(event->commitString().toStdString());
  event->accept();
}

QVariant LiveViewWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Tells the input method that this widget takes text, which a plain QWidget does not claim by
  // itself.
  if (query == Qt::ImEnabled) return true;
  return QWidget::inputMethodQuery(query);
}

// Tab belongs to the page, not to the window's focus chain.
bool LiveViewWindow::focusNextPrevChild(bool) { return false; }

}  // namespace tavrimo
