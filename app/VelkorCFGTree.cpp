/*
 * Builds the settings dialog's keyword tree and wraps the few tree calls the dialog makes. The
 * tree stores no data of its own: a helper component owned by the dialog answers each cell's text
 * by passing the row index and the column's tag to the dialog's CellText, then converts the cp1251
 * text to UTF-16. A double click and a plain Enter both run the dialog's EditKeywords. Row count,
 * saved layout, focus and selection go straight to the tree.
 */
#include "app/VelkorCFG.h"
#include "app/VelkorCFGPrivate.h"

#include "common/vtree/YLDVirtualTreeComponents.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Cp1251.h"

#include <string>

namespace {

// Converts one byte at a time through the cp1251 table, so each AnsiString byte gives exactly one
// UTF-16 unit; AnsiString indexes from 1 to Length().
std::u16string ToU16(const AnsiString& S)
{
    std::u16string R;
    R.reserve(static_cast<size_t>(S.Length()));
    for (int I = 1; I <= S.Length(); ++I)
        R.push_back(static_cast<char16_t>(cp1251::ToUnicode(static_cast<unsigned char>(S[I]))));
    return R;
}

/// Answers the tree's questions from the dialog; owned by the dialog.
class ImportTreeHost : public TComponent {
public:
    ImportTreeHost(TFormCFG* Form, Tyl_VirtualStringTree* Tree)
        : TComponent(Form), FForm(Form), FTree(Tree)
    {
    }

    void GetText(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, TVSTTextType,
                 std::u16string& Text)
    {
        // A column index outside the header's columns leaves Text as the tree passed it.
        if (Column < 0 || Column >= FTree->GetColumnCount())
            return;
        // CellText is given the column's tag (99, 1 or 2, set in MakeImportTree), not the column's
        // index, together with the node's row index.
        const int Tag = FTree->GetColumns()->GetItem(Column)->Tag();
        Text = ToU16(FForm->CellText(static_cast<int>(Node->Index), Tag));
    }
    void DblClick(TObject*) { FForm->EditKeywords(); }
    // Enter is the keyboard's double click: the tool button is no tab stop,
    // so without it the lists could be edited with the mouse only.
    void KeyDown(TObject*, Word& Key, TShiftState Shift)
    {
        // Only Enter with no Shift, Ctrl or Alt; any other key, or Enter with a modifier, goes on
        // to the tree untouched.
        if (Key != VK_RETURN || !Shift.Empty())
            return;
        // Clearing Key keeps the tree from also handling this Enter itself.
        Key = 0;
        FForm->EditKeywords();
    }

private:
    TFormCFG* FForm;
    Tyl_VirtualStringTree* FTree;
};

} // namespace

Tyl_VirtualStringTree* MakeImportTree(TFormCFG* Form, TWinControl* Page)
{
    auto* Tree = new Tyl_VirtualStringTree(Form);
    Tree->SetName("vsImport");
    Tree->SetParent(Page);
    Tree->SetAlign(alClient);
    Tree->SetBevelKind(bkSoft);
    Tree->SetBorderStyle(bsNone);
    Tree->Colors()->Set(TVTColors::GridLineColor, 0x00F1A378);
    Tree->SetDefaultNodeHeight(20);
    Tree->SetDragOperations({});
    Tree->SetLineStyle(lsSolid);
    Tree->SetMargin(0);
    Tree->SetTextMargin(2);
    // Grid-style moves across the columns with whole rows selected, several
    // rows with Shift and Ctrl, middle and right clicks selecting, nothing
    // dragged out of the tree and no check boxes.
    auto* Options = static_cast<TStringTreeOptions*>(Tree->TreeOptions());
    Options->SetAutoOptions({toAutoDropExpand, toAutoScroll, toAutoTristateTracking});
    Options->SetMiscOptions(
        {toAcceptOLEDrop, toGridExtensions, toInitOnSave, toToggleOnDblClick, toWheelPanning});
    Options->SetPaintOptions({toShowButtons, toShowDropmark, toShowHorzGridLines,
                              toShowVertGridLines, toUseBlendedImages});
    Options->SetSelectionOptions({toExtendedFocus, toFullRowSelect, toMiddleClickSelect,
                                  toMultiSelect, toRightClickSelect});
    TVTHeader* Header = Tree->Header();
    struct ColumnLayout {
        const char* Caption;
        int Tag;
        int Width;
        TAlignment Alignment;
    };
    // The tags here are the values CellText receives as Tag, so a change to them must match the
    // dialog's CellText.
    const ColumnLayout Columns[] = {
        {"№", 99, 30, taCenter},
        {"Наименование столбца", 1, 150, taLeftJustify},
        {"Заголовки", 2, 436, taLeftJustify},
    };
    for (const ColumnLayout& Column : Columns) {
        TVirtualTreeColumn* C = Header->Columns()->Add();
        C->SetText(ToU16(AnsiString::FromUtf8(Column.Caption)));
        C->SetTag(Column.Tag);
        C->SetWidth(Column.Width);
        C->SetAlignment(Column.Alignment);
    }
    // Column 2, "Заголовки", takes up the width that is left when the tree is resized, because
    // hoAutoResize is set below.
    Header->SetAutoSizeIndex(2);
    Header->SetHeight(22);
    Header->SetStyle(hsFlatButtons);
    Header->SetOptions({hoAutoResize, hoColumnResize, hoDrag, hoShowImages, hoShowSortGlyphs,
                        hoVisible});
    // The dialog owns the host through TComponent, so the host lives as long as the dialog and the
    // three handlers that point into it.
    auto* Host = new ImportTreeHost(Form, Tree);
    Tree->OnGetText = TVSTGetTextEvent(Host, &ImportTreeHost::GetText);
    Tree->OnDblClick = TNotifyEvent(Host, &ImportTreeHost::DblClick);
    Tree->OnKeyDown = TKeyEvent(Host, &ImportTreeHost::KeyDown);
    return Tree;
}

AnsiString ImportTreeLayout(Tyl_VirtualStringTree* Tree)
{
    return Tree->GetStateStatusStr();
}

void SetImportTreeLayout(Tyl_VirtualStringTree* Tree, const AnsiString& Layout)
{
    Tree->SetStateStatusStr(Layout);
}

int ImportTreeFocusedIndex(Tyl_VirtualStringTree* Tree)
{
    return Tree->GetFocusedIndex();
}

void SetImportTreeRows(Tyl_VirtualStringTree* Tree, int Count)
{
    // The rows are virtual: only their count is set here, and each text is asked for through
    // GetText when the row is painted. Invalidate makes the texts of rows already shown be asked
    // for again.
    Tree->SetRootNodeCount(static_cast<Cardinal>(Count));
    Tree->Invalidate();
}

void RepaintImportTree(Tyl_VirtualStringTree* Tree)
{
    Tree->Invalidate();
}

void SelectImportTreeRows(Tyl_VirtualStringTree* Tree, std::initializer_list<int> Rows,
                          int Focused)
{
    // Every row is deselected first, so the rows listed end up as the only selected ones. A listed
    // row with no node, or a Focused value that matches no node, is skipped without error.
    for (PVirtualNode Node = Tree->FirstNode(); Node; Node = Tree->NextNode(Node))
        Tree->SetSelected(Node, false);
    for (PVirtualNode Node = Tree->FirstNode(); Node; Node = Tree->NextNode(Node)) {
        for (int Row : Rows)
            if (static_cast<int>(Node->Index) == Row)
                Tree->SetSelected(Node, true);
        if (static_cast<int>(Node->Index) == Focused)
            Tree->SetFocusedNode(Node);
    }
}
