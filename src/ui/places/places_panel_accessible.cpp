// SPDX-License-Identifier: MIT
// Accessible interfaces of the places panel and its rows. A row's interface is made when a
// client first asks for it, kept by Qt under an id, and dropped when its row goes.
#include "ui/places/places_panel_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <map>

#include "i18n/translator.h"
#include "ui/common/display_text.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/places/places_panel.h"

namespace twinfold {

namespace {

// Presents the panel to assistive technology as a list with one item per row, and sends the
// clients' actions back to the panel. The factory makes the panel's interface, whose child() makes
// the items; these are keyed by the row's address and look up their index afresh each time, as
// rows move. The panel reports its changes through the functions at the end. PlaceRemoving has to
// be called while the row still exists, the others once the change is made.
const char kRemoveAction[] = "remove";

// One row as a list item. It holds the row's address, not its index, and reads the row only after
// the panel has confirmed that the address is still one of its rows.
class TPlaceAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TPlaceAccessible(TPlacesPanel* panel, const TPlaceRow* category)
        : panel_(panel), row_(category) {}

    // -1 when the panel is destroyed or no longer has the row; validity, state and actions all
    // rest on this.
    int Index() const { return panel_ ? panel_->IndexOf(row_) : -1; }
    bool IsCommandRow() const { return panel_ && row_ == panel_->Last(); }
    // The row's protection as read out: its own, or that of the folder it lies in.
    QString ProtectionText() const {
        // An outer folder's protection takes precedence over the row's own. The row is read
        // unchecked here, so the caller must have tested isValid().
        if (row_->ProtectedBy.empty())
            return row_->Protected ? ", " + PlainPhrase(TPhraseId::ProtectedPlace) : "";
        // The access mark is taken out before the path goes in, so the path's own characters are
        // not touched. The path is put in as bytes, and the whole is made displayable afterwards.
        std::string text =
            WithoutAccessMark(Translator.GetPhrase(TPhraseId::ProtectedByOuterFolder));
        if (const size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, row_->ProtectedBy);
        return ", " + DisplayText(text);
    }

    bool isValid() const override { return Index() >= 0; }
    // A row is no QObject, which is why the events below name the panel and a child index.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return panel_ ? panel_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return panel_ ? QAccessible::queryAccessibleInterface(panel_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        switch (kind) {
            case QAccessible::Name:
                return DisplayText(row_->Caption);
            case QAccessible::Description:
                if (IsCommandRow()) return {};
                // Parts are joined by commas: for an excluded inner row without protection, the
                // panel's name, the phrase for a folder that is no place, and the phrase for an
                // excluded one.
                return Phrase(TPhraseId::PlacesPanelName) +
                       (row_->Inner ? ", " + PlainPhrase(TPhraseId::FolderNotAPlace) : "") +
                       ProtectionText() +
                       (row_->Excluded ? ", " + PlainPhrase(TPhraseId::ExcludedPlace) : "");
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const int index = Index();
        if (index < 0) return {};
        const QRect row = panel_->RowRect(index);
        // Clients expect screen coordinates, while RowRect gives the viewport's.
        return QRect(panel_->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const int index = Index();
        if (index < 0) {
            // A client may still hold the item after its row has gone; it is told so instead of
            // getting stale values.
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        const bool current = index == panel_->CurrentIndex();
        state.selected = current;
        // The current row stays selected when the panel loses the focus, but is no longer focused.
        state.focused = current && panel_->hasFocus();
        const QRect row = panel_->RowRect(index);
        state.invisible = !panel_->isVisible();
        // Rows scrolled out of view are still listed as children, only marked offscreen.
        state.offscreen = !panel_->viewport()->rect().intersects(row);
        state.hasPopup = !IsCommandRow();
        // Protection is presented as a check mark, which the toggle action asks to change.
        state.checkable = !IsCommandRow();
        state.checked = row_->ShownProtected();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid()) return {};
        // The command row can only be pressed: it has no menu, nothing to remove and no
        // protection.
        if (IsCommandRow()) return {pressAction()};
        return {pressAction(), showMenuAction(), kRemoveAction, toggleAction()};
    }
    QString localizedActionName(const QString& name) const override {
        // The remove action is this file's own name, not one of Qt's predefined ones, so its text
        // has to come from here.
        if (name == kRemoveAction) return PlainPhrase(TPhraseId::RemovePlace);
        if (name == toggleAction()) return PlainPhrase(TPhraseId::ProtectedPlace);
        return QAccessibleActionInterface::localizedActionName(name);
    }
    QString localizedActionDescription(const QString& name) const override {
        if (name == kRemoveAction) return PlainPhrase(TPhraseId::RemovePlace);
        if (name == toggleAction()) return PlainPhrase(TPhraseId::ProtectedPlace);
        if (name == pressAction() && IsCommandRow()) return DisplayText(row_->Caption);
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        // These must agree with TPlacesPanel::keyPressEvent. Toggling has no key there and gets an
        // empty list.
        if (name == pressAction() || name == showMenuAction()) return {"Return"};
        if (name == kRemoveAction) return {"Delete"};
        return {};
    }
    // Checks the row and the kind of row again, since a client can send a name that actionNames()
    // did not offer. Press and show menu do the same; what follows is up to the receiver of the
    // panel's signals.
    void doAction(const QString& name) override {
        const int index = Index();
        if (index < 0) return;
        if (name == pressAction() || name == showMenuAction())
            panel_->ActivateRow(index);
        else if (name == kRemoveAction && !IsCommandRow())
            panel_->RequestRowRemoval(index);
        else if (name == toggleAction() && !IsCommandRow())
            panel_->RequestRowProtection(index);
    }

private:
    // Becomes null by itself when the panel is destroyed, so an item that outlives it answers as
    // invalid.
    QPointer<TPlacesPanel> panel_;
    const TPlaceRow* row_;
};

// The list itself. Its children are the panel's rows in their order, the command row last.
class TPlacesPanelAccessible : public QAccessibleWidget {
public:
    explicit TPlacesPanelAccessible(TPlacesPanel* panel)
        : QAccessibleWidget(panel, QAccessible::List) {}

    ~TPlacesPanelAccessible() override {
        // The items are held by Qt's registry, not by this map, and would stay there after the
        // panel's interface is gone.
        for (const auto& [category, id] : rows_) QAccessible::deleteAccessibleInterface(id);
    }

    TPlacesPanel* Panel() const { return static_cast<TPlacesPanel*>(widget()); }

    int childCount() const override { return Panel()->Count(); }
    QAccessibleInterface* child(int index) const override {
        // Also covers the -1 that focusChild() passes on while no row is current.
        if (index < 0 || index >= Panel()->Count()) return nullptr;
        const TPlaceRow* category = Panel()->Row(index);
        auto known = rows_.find(category);
        // The same row gives the same item each time, so a client's reference stays good while
        // rows around it come and go.
        if (known != rows_.end()) return QAccessible::accessibleInterface(known->second);
        auto* row = new TPlaceAccessible(Panel(), category);
        // Registering hands the item over to Qt; from here on it is deleted through its id.
        rows_[category] = QAccessible::registerAccessibleInterface(row);
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* row = dynamic_cast<const TPlaceAccessible*>(child);
        return row ? row->Index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The client's point is on the screen. A point in a gap or outside the viewport gives no
        // child.
        const QPoint at = Panel()->viewport()->mapFromGlobal(QPoint(x, y));
        const TPlaceRow* category = Panel()->RowAt(at.x(), at.y());
        return category ? child(Panel()->IndexOf(category)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return Panel()->hasFocus() ? child(Panel()->CurrentIndex()) : nullptr;
    }

    // Without this, a new row allocated at the same address would be given the old row's item.
    // Rows no client asked about have no entry.
    void Forget(const TPlaceRow* category) {
        auto known = rows_.find(category);
        if (known == rows_.end()) return;
        QAccessible::deleteAccessibleInterface(known->second);
        rows_.erase(known);
    }

private:
    // Mutable because child(), const in Qt's interface, fills it on demand.
    mutable std::map<const TPlaceRow*, QAccessible::Id> rows_;
};

QAccessibleInterface* PanelFactory(const QString& className, QObject* object) {
    // Qt asks with the meta-object's class name, which includes the namespace; a renamed class
    // must be renamed here too. Null for other objects lets Qt go on looking.
    if (className == QLatin1String("twinfold::TPlacesPanel") && object->isWidgetType())
        return new TPlacesPanelAccessible(static_cast<TPlacesPanel*>(object));
    return nullptr;
}

// The query makes the panel's interface if there is none yet; the cast gives null if it is of
// another kind.
TPlacesPanelAccessible* PanelInterface(TPlacesPanel* panel) {
    return dynamic_cast<TPlacesPanelAccessible*>(QAccessible::queryAccessibleInterface(panel));
}

}  // namespace

void InstallPlacesPanelAccessibility() {
    // The initialiser runs on the first call only, so further panels add nothing.
    static const bool installed = [] {
        QAccessible::installFactory(PanelFactory);
        return true;
    }();
    (void)installed;
}

// Called once the row is in the panel, so that a client asking for this child gets the new row.
void PlaceInserted(TPlacesPanel* panel, int index) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent created(panel, QAccessible::ObjectCreated);
    created.setChild(index);
    QAccessible::updateAccessibility(&created);
}

void PlaceRemoving(TPlacesPanel* panel, const TPlaceRow* category, int index) {
    TPlacesPanelAccessible* accessible = PanelInterface(panel);
    if (accessible == nullptr) return;
    // The event goes out first, while the index and the item still stand for the row. Forgetting
    // follows even when no client is active now, since an item may have been made earlier.
    if (QAccessible::isActive()) {
        QAccessibleEvent destroyed(panel, QAccessible::ObjectDestroyed);
        destroyed.setChild(index);
        QAccessible::updateAccessibility(&destroyed);
    }
    accessible->Forget(category);
}

void PlaceRenamed(TPlacesPanel* panel, int index) {
    // IndexOf gives -1 for a row that is not in the panel; then there is nothing to announce.
    if (index < 0 || !QAccessible::isActive()) return;
    QAccessibleEvent renamed(panel, QAccessible::NameChanged);
    renamed.setChild(index);
    QAccessible::updateAccessibility(&renamed);
}

void PlaceStateChanged(TPlacesPanel* panel, int index) {
    if (index < 0 || !QAccessible::isActive()) return;
    QAccessible::State changed;
    // Marks which part of the state changed, not its new value; the client reads that from
    // state().
    changed.checked = true;
    QAccessibleStateChangeEvent event(panel, changed);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
    // Protection and exclusion are also part of the description, so its text may have changed as
    // well.
    QAccessibleEvent description(panel, QAccessible::DescriptionChanged);
    description.setChild(index);
    QAccessible::updateAccessibility(&description);
}

}  // namespace twinfold
