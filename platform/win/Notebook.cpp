/*
 * Shows one page of a notebook at a time: a page's row adds it to the book's FPages, the first
 * becoming active and later ones hidden, and SetActivePage swaps visibility by caption. The
 * notebook's own row must be applied first, as pages take its size and colour.
 */
#include "platform/win/Notebook.h"

#include "platform/win/Forms.h"

namespace ostrel {

TControl::TCreateParams TPage::CreateParams() {
    return {ControlClassName(), 0, kContainerExStyle};
}

TControl::TCreateParams TNotebook::CreateParams() {
    return {ControlClassName(), 0, kContainerExStyle};
}

void TPage::ApplyRow(const TControlRow& row) {
    if (row.Caption) SetCaption(row.Caption);
    Name = row.Name ? row.Name : "";
    ParentColor = true;
    auto* book = ControlCast<TNotebook>(Parent());
    if (!book) return;
    SetBounds(0, 0, book->Width(), book->Height());
    if (Parent()) SetColor(Parent()->Color());
    book->FPages.push_back(this);
    if (!book->FActive) {
        book->FActive = this;
    } else {
        SetVisible(false);
    }
}

void TNotebook::ApplyRow(const TControlRow& row) {
    TControl::ApplyRow(row);
}

TPage* TNotebook::PageOf(const std::string& name) const {
    // With duplicate captions the page added first wins.
    for (TPage* page : FPages)
        if (page->Caption() == name) return page;
    return nullptr;
}

std::string TNotebook::ActivePage() const {
    return FActive ? FActive->Caption() : std::string();
}

void TNotebook::SetActivePage(const std::string& name) {
    TPage* page = PageOf(name);
    if (!page || page == FActive) return;
    TPage* old = FActive;
    FActive = page;
    // Shown before the old page is hidden, so the book is not left bare in between.
    page->SetVisible(true);
    if (old) old->SetVisible(false);
}

}  // namespace ostrel
