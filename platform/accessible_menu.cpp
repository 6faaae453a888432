#include "platform/accessible_menu.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

namespace chronomap::platform {

namespace {

// "&&" is a shown "&"; any other "&" marks the next letter as the mnemonic.
QString without_mnemonic_marks(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        plain += text[i];
    }
    return plain;
}

// One item of a pop-up menu. Qt keeps it in its cache of interfaces for the
// action and deletes it with the action; the menu may go first.
class MenuItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemInterface(QMenu* menu, QAction* action) : menu_(menu), action_(action) {}

    bool isValid() const override { return !menu_.isNull() && !action_.isNull(); }
    QObject* object() const override { return action_.data(); }

    QWindow* window() const override {
        if (menu_.isNull()) return nullptr;
        if (QWindow* own = menu_->windowHandle()) return own;
        const QWidget* native = menu_->nativeParentWidget();
        return native != nullptr ? native->windowHandle() : nullptr;
    }

    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(menu_.data());
    }
    QAccessibleInterface* child(int index) const override {
        if (index != 0 || action_.isNull() || action_->menu() == nullptr) return nullptr;
        return QAccessible::queryAccessibleInterface(action_->menu());
    }
    int childCount() const override {
        return !action_.isNull() && action_->menu() != nullptr ? 1 : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && childCount() == 1 && child->object() == action_->menu() ? 0 : -1;
    }

    QString text(QAccessible::Text t) const override {
        if (action_.isNull() || action_->isSeparator()) return {};
        const MenuItemSpeech speech = menu_item_speech(action_->text());
        if (t == QAccessible::Name) return speech.name;
        if (t == QAccessible::Accelerator) return speech.shortcut;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid() || !menu_->isVisible()) return {};
        const QRect inside = menu_->actionGeometry(action_);
        return QRect(menu_->mapToGlobal(inside.topLeft()), inside.size());
    }

    QAccessible::Role role() const override {
        return !action_.isNull() && action_->isSeparator() ? QAccessible::Separator
                                                          : QAccessible::MenuItem;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.invisible = !menu_->isVisible() || !action_->isVisible();
        s.disabled = !action_->isEnabled();
        s.focusable = action_->isEnabled() && !action_->isSeparator();
        s.focused = menu_->activeAction() == action_;
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        s.hasPopup = action_->menu() != nullptr;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        if (action_.isNull() || action_->isSeparator() || !action_->isEnabled()) return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || actionNames().isEmpty()) return;
        // As a click would: the menu closes, then the command runs, outside
        // the reader's call (a command may open a modal dialog).
        if (menu_->isVisible()) menu_->hide();
        QMetaObject::invokeMethod(action_.data(), &QAction::trigger, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        const QString shortcut = text(QAccessible::Accelerator);
        if (name != pressAction() || shortcut.isEmpty()) return {};
        return {shortcut};
    }

private:
    QPointer<QMenu> menu_;
    QPointer<QAction> action_;
};

QAccessibleInterface* menu_item_factory(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String("QAction")) return nullptr;
    auto* action = qobject_cast<QAction*>(object);
    if (action == nullptr) return nullptr;
    QMenu* menu = nullptr;
    for (QObject* shown_in : action->associatedObjects()) {
        // The menu bar's titles carry no shortcut column: Qt's own items read them.
        if (qobject_cast<QMenuBar*>(shown_in) != nullptr) return nullptr;
        if (auto* m = qobject_cast<QMenu*>(shown_in)) menu = m;
    }
    return menu != nullptr ? new MenuItemInterface(menu, action) : nullptr;
}

}  // namespace

MenuItemSpeech menu_item_speech(const QString& text) {
    const qsizetype tab = text.indexOf(u'\t');
    if (tab < 0) return {without_mnemonic_marks(text), {}};
    return {without_mnemonic_marks(text.left(tab)).trimmed(), text.mid(tab + 1).trimmed()};
}

void install_accessible_menus() {
    static const bool installed = [] {
        QAccessible::installFactory(menu_item_factory);
        return true;
    }();
    (void)installed;
}

}  // namespace chronomap::platform
