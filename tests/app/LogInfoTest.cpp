// The text viewer: title, message with line breaks, lines replaced on every
// call, modal and modeless showing, Escape closes.

#include "app/LogInfo.h"

#include "app/DMInvoice.h"
#include "platform/classes/Strings.h"
#include "tests/app/AppWindowsTestKit.h"

#include <gtest/gtest.h>

using namespace app_test;

TEST(TextView, ShowsTitleMessageAndLines)
{
    WindowsScope W;
    auto View = std::make_unique<TFormView>(Application);
    auto Lines = std::make_unique<TStringList>();
    Lines->Add("Не совпадает сумма в накладной [Строка 1] [XL строка 6]"_a);
    Lines->Add("Пропущена строка в блоке данных [Строка XL 7]"_a);

    ShowTextView("Ошибки импорта"_a, "ВНИМАНИЕ !!!\\nbook.xls"_a, Lines.get(), false);
    EXPECT_TRUE(View->Visible());
    EXPECT_EQ(U(View->Caption()), "Ошибки импорта");
    EXPECT_EQ(U(View->lbMsg->Caption()), "ВНИМАНИЕ !!!\r\nbook.xls");
    EXPECT_EQ(View->Memo->Lines()->Count(), 2);
    KeepPng(View.get(), "text-view");

    // A second call while it is open replaces everything; an empty title
    // and message show the viewer's own.
    Lines->Clear();
    Lines->Add("одна строка"_a);
    ShowTextView("", "", Lines.get(), false);
    EXPECT_TRUE(View->Visible());
    EXPECT_EQ(U(View->Caption()), "Окно просмотра");
    EXPECT_EQ(U(View->lbMsg->Caption()), "Просмотр");
    EXPECT_EQ(View->Memo->Lines()->Count(), 1);
    View->Close();
    EXPECT_FALSE(View->Visible());
}

// A NUL byte in a line (foreign bytes in a log) shows as a blank: the lines
// after it are shown, and the lines given keep it.
TEST(TextView, ANulByteHidesNoText)
{
    WindowsScope W;
    auto View = std::make_unique<TFormView>(Application);
    auto Lines = std::make_unique<TStringList>();
    Lines->Add("14.12.2026 11:15:00: первая"_a);
    Lines->Add(AnsiString(std::string("cut\0\0end", 8)));
    Lines->Add("14.12.2026 11:16:00: последняя"_a);

    ShowTextView("Журнал"_a, "", Lines.get(), false);
    EXPECT_EQ(View->Memo->Lines()->Count(), 3);
    EXPECT_EQ(U(View->Memo->Text()),
              "14.12.2026 11:15:00: первая\r\ncut  end\r\n14.12.2026 11:16:00: последняя");
    EXPECT_EQ(Lines->Strings(1).Length(), 8);
    KeepPng(View.get(), "text-view-nul");
    View->Close();
}

TEST(TextView, ModalViewerClosesWithEscape)
{
    WindowsScope W;
    auto View = std::make_unique<TFormView>(Application);
    AnswerScope<TFormView> A([](TFormView& F) {
        SimulateKey(VK_ESCAPE);
        Application->ProcessMessages();
        EXPECT_NE(F.ModalResult(), mrNone);
    });
    ShowTextView("Ошибки"_a, "Текст"_a, nullptr, true);
    EXPECT_EQ(A.Shown, 1);
    EXPECT_TRUE(View->Modal);
    EXPECT_EQ(U(View->lbMsg->Caption()), "Просмотр");  // the message goes back on close
}

TEST(TextView, DataModuleHoldsToolBarPictures)
{
    TDM Module(nullptr);
    EXPECT_EQ(DM, &Module);
    EXPECT_EQ(Module.iInsDel->Count(), DMMove + 1);
}
