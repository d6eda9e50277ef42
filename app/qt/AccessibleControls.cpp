/*
 * Supplies custom accessible objects for edit boxes, push buttons, labels and icon-less message
 * boxes through a factory, and puts AT-SPI description changes straight onto Qt's accessibility
 * bus connection. MakeAccessible chooses the class from the widget's type: every QLineEdit gets
 * one, but buttons and labels get one only inside a DescribedOnRequest window. Each custom
 * description goes through DescriptionOf, which asks the window at the moment of the query and
 * falls back to Qt's own text. TellDescriptionChanged builds a PropertyChange signal whose last
 * argument is an ObjectReference, marshalled by the operators here, so its metatype must be
 * registered before the message is built.
 */
#include "AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace horavox::atspi {

// The object reference of an AT-SPI event's last argument: a bus name and an object path.
struct ObjectReference {
    // The sender's unique bus name, filled from the connection's baseService().
    QString service;
    // The root object's path under the bridge's accessible prefix.
    QDBusObjectPath path;
};

// Writes the pair as one D-Bus structure of a string and an object path, which is the form an
// AT-SPI object reference takes.
QDBusArgument& operator<<(QDBusArgument& out, const ObjectReference& reference) {
    out.beginStructure();
    out << reference.service << reference.path;
    out.endStructure();
    return out;
}

// Reads the same structure back; qDBusRegisterMetaType requires both directions, even though only
// sending happens here.
const QDBusArgument& operator>>(const QDBusArgument& in, ObjectReference& reference) {
    in.beginStructure();
    in >> reference.service >> reference.path;
    in.endStructure();
    return in;
}

} // namespace horavox::atspi

// Lets QVariant::fromValue hold an ObjectReference, which is how the signal's last argument is
// appended.
Q_DECLARE_METATYPE(horavox::atspi::ObjectReference)

namespace horavox {

namespace {

// A caption's mnemonic marks go, "&&" stays one "&", as a screen reader should read it.
QString WithoutMnemonic(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // An '&' is skipped and the character after it is kept, so "A&&B" becomes "A&B" and "&连接"
        // becomes "连接"; a final '&' has nothing after it and stays.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

// The window's description of `widget` as of now, else the widget's own (its accessible
// description, or its tooltip).
QString DescriptionOf(const QAccessibleWidget& accessible) {
    // object() is the widget the accessible object was built for; every caller here passes a
    // QAccessibleWidget over a QWidget.
    const auto* widget = static_cast<const QWidget*>(accessible.object());
    // Only a window that implements DescribedOnRequest is asked; any other window falls straight
    // through to Qt's text.
    if (const auto* window = dynamic_cast<const DescribedOnRequest*>(widget->window())) {
        const QString now = window->DescriptionNow(*widget);
        // Only a null string means "nothing to say"; an empty one is returned and blanks the
        // description.
        if (!now.isNull())
            return now;
    }
    // The qualified call reaches the base implementation directly, so a subclass's text()
    // override, which calls this function for Description, is not re-entered.
    return accessible.QAccessibleWidget::text(QAccessible::Description);
}

class EditBoxAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit EditBoxAccessible(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // Qt asks for interfaces through this cast; without the two branches the box would expose
    // neither text interface, even though the class inherits both.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        // Any echo mode other than Normal, including NoEcho, marks the box as a password field.
        if (Edit()->echoMode() != QLineEdit::Normal)
            state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        // The value comes from Shown, so a password box never gives out its real text.
        if (t == QAccessible::Value)
            return Shown();
        if (t == QAccessible::Description)
            return DescriptionOf(*this);
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override {
        // Only the value can be set, and a read-only box ignores the request; setText replaces the
        // whole text and emits textChanged as typing would.
        if (t != QAccessible::Value || Edit()->isReadOnly())
            return;
        Edit()->setText(text);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // A line edit holds at most one selection: any other index, or no selection, reports 0 to
        // 0.
        if (selectionIndex != 0 || !Edit()->hasSelectedText())
            return;
        *startOffset = Edit()->selectionStart();
        *endOffset = Edit()->selectionEnd();
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        // Adding a selection replaces the existing one, since only index 0 exists.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            Edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            Edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        // mid clamps an end past the text, so text(3, 99) of "19200" gives "00".
        if (startOffset > endOffset)
            return {};
        return Shown().mid(startOffset, endOffset - startOffset);
    }
    // A password box counts its masking characters, matching what text() returns.
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int offset) const override {
        // Measured from the text cursor, which Qt places with the box's scrolling in.
        const QString shown = Edit()->displayText();
        const QFontMetrics metrics = Edit()->fontMetrics();
        // The cursor rectangle, in the box's own coordinates, already includes the box's
        // scrolling.
        const QRect cursor = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Shifts from the cursor's x by the width of the text between the cursor and the offset:
        // with the cursor at 3 and cursor.x 40, offset 1 gives 40 + width of the first character −
        // width of the first three.
        const int x = cursor.x() + metrics.horizontalAdvance(shown.left(offset)) -
                      metrics.horizontalAdvance(shown.left(Edit()->cursorPosition()));
        const int width =
            offset >= 0 && offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 0;
        // Local coordinates are mapped to the screen, where offsetAtPoint maps them back.
        return {Edit()->mapToGlobal(QPoint(x, cursor.y())), QSize(width, cursor.height())};
    }
    int offsetAtPoint(const QPoint& point) const override {
        // The inverse of characterRect: a screen point becomes the nearest cursor position in the
        // box.
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // Setting the end first and then the start makes the box scroll toward both ends in turn,
        // and leaves the cursor at the start.
        Edit()->setCursorPosition(endIndex);
        Edit()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // A single edit box has one look throughout: one run, no attributes, from the first
        // character to the last.
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override {
        // Edits work on the real text, not the masked one, and each goes through setText, so
        // textChanged listeners see them as they would see typing.
        if (!Edit()->isReadOnly() && startOffset <= endOffset)
            Edit()->setText(Edit()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override {
        if (!Edit()->isReadOnly())
            Edit()->setText(Edit()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        if (!Edit()->isReadOnly() && startOffset <= endOffset)
            Edit()->setText(Edit()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    // The widget is the QLineEdit passed to the constructor.
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    // What the box shows: a password box reads as its masking characters.
    QString Shown() const {
        switch (Edit()->echoMode()) {
        case QLineEdit::Normal: return Edit()->text();
        // NoEcho shows nothing, so nothing is reported; the other non-Normal modes report the
        // box's displayText.
        case QLineEdit::NoEcho: return {};
        default: return Edit()->displayText();
        }
    }
};

class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QPushButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        // An explicit accessible name wins; otherwise the caption is read without its mnemonic
        // marks.
        if (t == QAccessible::Name && Button()->accessibleName().isEmpty())
            return WithoutMnemonic(Button()->text());
        if (t == QAccessible::Description)
            return DescriptionOf(*this);
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // pressed follows isDown, so a button held down by the mouse or a key reports it.
        state.pressed = Button()->isDown();
        state.defaultButton = Button()->isDefault();
        return state;
    }

    QStringList actionNames() const override {
        // The press action is listed first, ahead of the base class's actions.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        // A disabled button ignores the press, and any other action name goes to the base class.
        if (actionName == pressAction() && Button()->isEnabled())
            Button()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }
};

class LabelAccessible final : public QAccessibleWidget {
public:
    explicit LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && Label()->accessibleName().isEmpty())
            return Label()->buddy() != nullptr ? WithoutMnemonic(Label()->text()) : Label()->text();
        if (t == QAccessible::Description)
            return DescriptionOf(*this);
        return QAccessibleWidget::text(t);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        // A caption names the box it is the buddy of.
        if ((match & QAccessible::Labelled) && Label()->buddy() != nullptr)
            found.append(
                {QAccessible::queryAccessibleInterface(Label()->buddy()), QAccessible::Labelled});
        return found;
    }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

// The class name is ignored; the cast on object decides.
QAccessibleInterface* MakeAccessible(const QString& /*className*/, QObject* object) {
    // Every QLineEdit gets this object, in any window.
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return new EditBoxAccessible(edit);
    if (auto* box = qobject_cast<QMessageBox*>(object)) {
        if (box->icon() == QMessageBox::NoIcon)
            return new QAccessibleWidget(box, QAccessible::Dialog);
        // A message box with an icon gets nullptr and keeps Qt's own accessible object.
        return nullptr;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    // Buttons and labels outside a DescribedOnRequest window keep Qt's objects, since there
    // DescriptionOf would add nothing of the window's.
    if (widget == nullptr || dynamic_cast<DescribedOnRequest*>(widget->window()) == nullptr)
        return nullptr;
    if (auto* button = qobject_cast<QPushButton*>(object))
        return new ButtonAccessible(button);
    if (auto* label = qobject_cast<QLabel*>(object))
        return new LabelAccessible(label);
    // Any other widget, such as a group box, keeps Qt's default object.
    return nullptr;
}

} // namespace

void InstallAccessibleControls() {
    QAccessible::installFactory(MakeAccessible);
}

bool TellDescriptionChanged(QWidget& control, const QString& text) {
    // Accessibility is active only once an assistive tool has turned on Qt's accessibility
    // support.
    if (!QAccessible::isActive())
        return false;
    // The connection Qt's AT-SPI bridge opened to the accessibility bus, by the name it
    // gave it, and the object paths the bridge gives its objects.
    const QDBusConnection bus(QStringLiteral("a11y"));
    // The control's interface supplies the uniqueId that the bridge uses in the object's path.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control);
    // The bus is not connected when no connection by that name exists.
    if (!bus.isConnected() || accessible == nullptr)
        return false;
    const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
    // Registration must come before the ObjectReference argument is marshalled below.
    qDBusRegisterMetaType<atspi::ObjectReference>();
    // Control id 42 gives the path "/org/a11y/atspi/accessible/42".
    QDBusMessage changed = QDBusMessage::createSignal(
        prefix + QString::number(QAccessible::uniqueId(accessible)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    // The five arguments of an AT-SPI Object event: the property's name, two unused integer
    // details, the new text as a variant, and a reference to the root object on this connection.
    changed << QStringLiteral("accessible-description") << 0 << 0
            << QVariant::fromValue(QDBusVariant(text))
            << QVariant::fromValue(atspi::ObjectReference{
                   bus.baseService(), QDBusObjectPath(prefix + QStringLiteral("root"))});
    // False also when the message could not be sent on the connection.
    return bus.send(changed);
}

} // namespace horavox
