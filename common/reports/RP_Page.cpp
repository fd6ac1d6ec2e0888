/*
 * The element list of a template page, held as owning pointers in drawing order, with index checks
 * that raise the list error and a cached count of selected elements. Each operation that changes
 * the list clears SelectedCountValid, so GetSelectedCount recounts on its next call.
 */
#include "common/reports/RP_Page.h"

#include "common/reports/RP_View.h"

#include "platform/classes/Lists.h"

#include <algorithm>
#include <utility>

PRICETAGS_DEFINE_CLASS(TPage)

TPage::TPage(Byte AOrientation, TDocument* ADocument)
    : Document(ADocument), Orientation(AOrientation)
{
}

TPage::~TPage()
{
    ClearViews();
}

void TPage::CheckIndex(int Index) const
{
    // Valid indexes run from 0 to ViewCount() - 1; an empty page rejects every index.
    if (Index < 0 || Index >= ViewCount())
        TList::Error("List index out of bounds (%d)", Index);
}

int TPage::AddView(TView* View)
{
    FViews.emplace_back(View);
    View->Page = this;
    SelectedCountValid = false;
    return ViewCount() - 1;
}

void TPage::DeleteView(int Index)
{
    CheckIndex(Index);
    FViews.erase(FViews.begin() + Index);
    SelectedCountValid = false;
}

void TPage::ClearViews()
{
    // Popping from the back frees the last element first.
    while (!FViews.empty())
        FViews.pop_back();
    SelectedCountValid = false;
}

TView* TPage::GetView(int Index) const
{
    CheckIndex(Index);
    return FViews[static_cast<size_t>(Index)].get();
}

TView* TPage::LastView() const
{
    return FViews.empty() ? nullptr : FViews.back().get();
}

bool TPage::HasBandArea(int BandType) const
{
    return std::any_of(FViews.begin(), FViews.end(), [BandType](const auto& V) {
        return V->Kind == vkBandArea && V->BandTyp == BandType;
    });
}

int TPage::IndexOfView(const TView* View) const
{
    for (int I = 0; I < ViewCount(); ++I)
        if (FViews[static_cast<size_t>(I)].get() == View)
            return I;
    return -1;
}

void TPage::MoveView(int From, int To)
{
    CheckIndex(From);
    CheckIndex(To);
    // To indexes the list after From is removed: [a,b,c] with From 0, To 2 becomes [b,c] and then
    // [b,c,a].
    std::unique_ptr<TView> View = std::move(FViews[static_cast<size_t>(From)]);
    FViews.erase(FViews.begin() + From);
    FViews.insert(FViews.begin() + To, std::move(View));
    SelectedCountValid = false;
}

void TPage::ExchangeViews(int I, int J)
{
    CheckIndex(I);
    CheckIndex(J);
    std::swap(FViews[static_cast<size_t>(I)], FViews[static_cast<size_t>(J)]);
    SelectedCountValid = false;
}

int TPage::GetSelectedCount()
{
    // Selection changes do not pass through the page, so InvalidateSelectedCount must be called
    // after them.
    if (!SelectedCountValid) {
        SelectedCount = 0;
        for (const auto& View : FViews)
            if (View->Selected)
                ++SelectedCount;
        SelectedCountValid = true;
    }
    return SelectedCount;
}
