/*
 * Tests TComponent ownership, free notifications, naming rules, moving components between owners,
 * the loading bracket and the destroying state. TProbe writes its destruction and each Loaded call
 * into a shared string vector, so tests can compare the order of events with an expected list.
 * TProbe also keeps one buddy pointer, registered with FreeNotification and cleared in
 * Notification on opRemove. TBadLoad and TProbeHolder override Loaded and ValidateInsert to reach
 * the failure paths. Heap components are handed to an owner that frees them, so most tests free
 * only the root or let a stack owner leave scope.
 */
#include "platform/classes/Component.h"

#include "platform/rtl/Exceptions.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Records what happens to it in one shared log.
class TProbe : public TComponent {
    PRICETAGS_CLASS(TProbe, TComponent)
public:
    // Log may be null, and then nothing is recorded, since both the destructor and Loaded check
    // FLog first. Id appears in entries as "free <Id>" and "loaded <Id>".
    TProbe(TComponent* AOwner, std::vector<std::string>* Log, const char* Id)
        : TComponent(AOwner), FLog(Log), FId(Id)
    {
    }
    ~TProbe() override
    {
        if (FLog)
            FLog->push_back("free " + FId);
    }

    /// A component owned elsewhere that this one points to.
    void SetBuddy(TComponent* Value)
    {
        // Unregisters from the previous buddy first, so that component no longer holds a pointer
        // back to this probe once it stops being referenced.
        if (FBuddy)
            FBuddy->RemoveFreeNotification(this);
        FBuddy = Value;
        // Asks the new buddy to notify this probe when it is freed. This is what lets Notification
        // null FBuddy even when the two have different owners.
        if (FBuddy)
            FBuddy->FreeNotification(this);
    }
    TComponent* Buddy() const { return FBuddy; }
    // Loaded counts into this field, and a test expects exactly 1 after a bracket.
    int LoadedCalls = 0;
    bool LoadingWhenLoaded = false;
    bool WasReading = false;

    void Loaded() override
    {
        ++LoadedCalls;
        // Read before inherited::Loaded runs, so it shows the state the bracket set, whatever the
        // base class does next.
        LoadingWhenLoaded = ComponentState().Contains(csLoading);
        inherited::Loaded();
        if (FLog)
            FLog->push_back("loaded " + FId);
        // Frees the component set as Victim, which may be a sibling that has already loaded. This
        // checks that the owner's loading walk survives its list shrinking; when Victim is null,
        // deleting it does nothing.
        delete Victim;
        Victim = nullptr;
    }
    /// Freed by Loaded.
    TComponent* Victim = nullptr;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        inherited::Notification(AComponent, Operation);
        // Only a removal of the current buddy clears the pointer. Other notifications go to the
        // base class unchanged.
        if (Operation == opRemove && AComponent == FBuddy)
            FBuddy = nullptr;
    }

private:
    std::vector<std::string>* FLog;
    std::string FId;
    TComponent* FBuddy = nullptr;
};

PRICETAGS_DEFINE_CLASS(TProbe)

/// Raises from Loaded.
class TBadLoad : public TComponent {
public:
    using TComponent::TComponent;
    void Loaded() override
    {
        TComponent::Loaded();
        // Thrown after the base Loaded, so a test can check that the error leaves the bracket and
        // that csLoading is still cleared everywhere.
        throw EConvertError("bad layout");
    }
};

// The owner's destructor body logs first, then its components are freed from last to first, each
// taking its own children with it. That gives form, b, b1, a.
TEST(Component, OwnerFreesWhatItOwnsLastFirst)
{
    std::vector<std::string> Log;
    auto* Form = new TProbe(nullptr, &Log, "form");
    new TProbe(Form, &Log, "a");
    auto* B = new TProbe(Form, &Log, "b");
    new TProbe(B, &Log, "b1");
    EXPECT_EQ(Form->ComponentCount(), 2);
    EXPECT_EQ(B->ComponentIndex(), 1);
    EXPECT_EQ(Form->Components(1), B);
    delete Form;
    const std::vector<std::string> Expected = {"free form", "free b", "free b1", "free a"};
    EXPECT_EQ(Log, Expected);
}

TEST(Component, FreedComponentLeavesItsOwner)
{
    TComponent Form(nullptr);
    auto* A = new TComponent(&Form);
    auto* B = new TComponent(&Form);
    delete A;
    ASSERT_EQ(Form.ComponentCount(), 1);
    EXPECT_EQ(Form.Components(0), B);
    EXPECT_EQ(B->ComponentIndex(), 0);
    // Once A is gone only index 0 exists, so index 1 is expected to raise EListError naming the
    // bad index.
    ExpectRaises<EListError>([&] { (void)Form.Components(1); }, "List index out of bounds (1)");
}

// Watcher and Menu have different owners, so only the explicit FreeNotification links them.
TEST(Component, FreeNotificationClearsAReferenceAcrossOwners)
{
    TComponent FormA(nullptr);
    TComponent FormB(nullptr);
    auto* Watcher = new TProbe(&FormA, nullptr, "w");
    auto* Menu = new TComponent(&FormB);
    Watcher->SetBuddy(Menu);
    delete Menu;
    EXPECT_EQ(Watcher->Buddy(), nullptr);
    // The watcher may go first too: nothing is left pointing at it.
    auto* Menu2 = new TComponent(&FormB);
    Watcher->SetBuddy(Menu2);
    // Freeing the watcher first must drop its registration with Menu2, so freeing Menu2 next
    // notifies nothing already freed.
    delete Watcher;
    delete Menu2;
}

// Same owner and no cross-owner link beyond SetBuddy, yet the buddy is still expected to be
// cleared when Popup is freed.
TEST(Component, SiblingsHearOfEachOtherThroughTheOwner)
{
    TComponent Form(nullptr);
    auto* Watcher = new TProbe(&Form, nullptr, "w");
    auto* Popup = new TComponent(&Form);
    Watcher->SetBuddy(Popup);
    delete Popup;
    EXPECT_EQ(Watcher->Buddy(), nullptr);
}

TEST(Component, RemovedFreeNotificationIsNotSent)
{
    TComponent FormA(nullptr);
    TComponent FormB(nullptr);
    auto* Watcher = new TProbe(&FormA, nullptr, "w");
    auto* Menu = new TComponent(&FormB);
    Watcher->SetBuddy(Menu);
    Watcher->SetBuddy(nullptr);  // removes the notification both ways
    delete Watcher;
    delete Menu;  // must not reach the freed watcher
}

struct NameRow {
    const char* Name;
    bool Valid;
};

// An empty name is accepted and clears the name. Each rejected name raises EComponentError quoting
// it, and the component keeps its empty name.
TEST(Component, NamesMustBeIdentifiers)
{
    const NameRow Rows[] = {
        {"Button1", true},
        {"_x", true},
        {"", true},          // no name at all
        {"1Button", false},  // starts with a digit
        {"Ok Button", false},
        {"Кнопка", false},   // identifiers are Latin
        {"a.b", false},
    };
    for (const NameRow& R : Rows) {
        SCOPED_TRACE(R.Name);
        TComponent C(nullptr);
        if (R.Valid) {
            C.SetName(R.Name);
            EXPECT_EQ(C.Name(), R.Name);
        } else {
            ExpectRaises<EComponentError>([&] { C.SetName(R.Name); },
                                          "Component name \"" + AnsiString(R.Name) +
                                              "\" is not valid");
            EXPECT_EQ(C.Name(), "");
        }
    }
}

// Names are compared without case inside one owner, so "EDIT1" clashes with "Edit1". Renaming A to
// "edit1" is allowed because the only match is A itself. FindComponent("") returns nullptr and
// does not match the unnamed B.
TEST(Component, NamesAreUniqueWithinTheOwner)
{
    TComponent Form(nullptr);
    auto* A = new TComponent(&Form);
    auto* B = new TComponent(&Form);
    A->SetName("Edit1");
    ExpectRaises<EComponentError>([&] { B->SetName("EDIT1"); },
                                  "A component named EDIT1 already exists");
    A->SetName("edit1");  // its own name in another case is fine
    EXPECT_EQ(Form.FindComponent("EDIT1"), A);
    EXPECT_EQ(Form.FindComponent(""), nullptr);
    EXPECT_EQ(Form.FindComponent("Edit2"), nullptr);
    TComponent Other(nullptr);
    Other.SetName("Edit1");  // another owner's names do not count
}

// After RemoveComponent, C has no owner. Inserting it into FormB is refused while Clash holds the
// same name, and C stays ownerless. Clearing Clash's name lets the insert succeed, leaving FormB
// with 2 components.
TEST(Component, InsertAndRemoveMoveAComponentBetweenOwners)
{
    TComponent FormA(nullptr);
    TComponent FormB(nullptr);
    auto* C = new TComponent(&FormA);
    C->SetName("Panel1");
    auto* Clash = new TComponent(&FormB);
    Clash->SetName("Panel1");
    FormA.RemoveComponent(C);
    EXPECT_EQ(C->Owner(), nullptr);
    ExpectRaises<EComponentError>([&] { FormB.InsertComponent(C); },
                                  "A component named Panel1 already exists");
    EXPECT_EQ(C->Owner(), nullptr);
    Clash->SetName("");
    FormB.InsertComponent(C);
    EXPECT_EQ(C->Owner(), &FormB);
    EXPECT_EQ(FormB.ComponentCount(), 2);
}

// Inserting C into FormB takes it out of FormA's list. Only "free d" and "free c" are expected
// because DestroyComponents frees just the owned probes. The stack forms log later, at scope exit.
TEST(Component, InsertingAnOwnedComponentTakesItFromItsOwner)
{
    std::vector<std::string> Log;
    TProbe FormA(nullptr, &Log, "a");
    TProbe FormB(nullptr, &Log, "b");
    auto* C = new TProbe(&FormA, &Log, "c");
    new TProbe(&FormA, &Log, "d");
    FormB.InsertComponent(C);
    EXPECT_EQ(C->Owner(), &FormB);
    EXPECT_EQ(FormA.ComponentCount(), 1);
    EXPECT_EQ(C->ComponentIndex(), 0);
    // Again into the owner it has: it stays listed once.
    FormB.InsertComponent(C);
    EXPECT_EQ(FormB.ComponentCount(), 1);
    FormA.DestroyComponents();
    FormB.DestroyComponents();
    const std::vector<std::string> Expected = {"free d", "free c"};
    EXPECT_EQ(Log, Expected);
}

/// Takes only probes as its components.
class TProbeHolder : public TComponent {
public:
    using TComponent::TComponent;

protected:
    // InsertComponent calls this on the new owner, and throwing rejects the newcomer before it
    // joins. The test checks this: the owner stays null and the count stays 0.
    void ValidateInsert(TComponent* AComponent) override
    {
        if (!dynamic_cast<TProbe*>(AComponent))
            throw EComponentError("only probes");
    }
};

TEST(Component, TheNewOwnerValidatesTheNewcomer)
{
    TProbeHolder Holder(nullptr);
    TComponent Loose(nullptr);
    ExpectRaises<EComponentError>([&] { Holder.InsertComponent(&Loose); }, "only probes");
    EXPECT_EQ(Loose.Owner(), nullptr);
    EXPECT_EQ(Holder.ComponentCount(), 0);
    // Created with a null log, so its later freeing by Holder at scope exit records nothing.
    auto* Probe = new TProbe(nullptr, nullptr, "p");
    Holder.InsertComponent(Probe);
    EXPECT_EQ(Probe->Owner(), &Holder);
}

// Moving C to index 0 gives C, A, B. Moving A to 99 is clamped to the last index, 2, giving C, B,
// A.
TEST(Component, ComponentIndexMovesWithinTheOwner)
{
    TComponent Form(nullptr);
    auto* A = new TComponent(&Form);
    auto* B = new TComponent(&Form);
    auto* C = new TComponent(&Form);
    C->SetComponentIndex(0);
    EXPECT_EQ(Form.Components(0), C);
    A->SetComponentIndex(99);  // clamped
    EXPECT_EQ(Form.Components(2), A);
    EXPECT_EQ(Form.Components(1), B);
}

// The scope sets csLoading on Form and csReading on components already owned. Components created
// inside it are in loading state too. Loaded runs once on each, in tree order, only when the outer
// scope ends.
TEST(Component, LoadingBracketCallsLoadedOnceOnEachAtTheEnd)
{
    std::vector<std::string> Log;
    TProbe Form(nullptr, &Log, "form");
    auto* Early = new TProbe(&Form, &Log, "early");
    TProbe* Late = nullptr;
    TProbe* Inner = nullptr;
    {
        LoadingScope Loading(&Form);
        EXPECT_TRUE(Form.ComponentState().Contains(csLoading));
        EXPECT_TRUE(Early->ComponentState().Contains(csReading));
        Late = new TProbe(&Form, &Log, "late");
        Inner = new TProbe(Late, &Log, "inner");
        EXPECT_TRUE(Inner->ComponentState().Contains(csLoading));
        {
            LoadingScope Nested(Late);  // already loading: the outer one finishes it
        }
        EXPECT_EQ(Late->LoadedCalls, 0);
        EXPECT_TRUE(Log.empty());
    }
    const std::vector<std::string> Expected = {"loaded form", "loaded early", "loaded late",
                                               "loaded inner"};
    EXPECT_EQ(Log, Expected);
    for (TProbe* P : {&Form, Early, Late, Inner}) {
        EXPECT_EQ(P->LoadedCalls, 1);
        EXPECT_TRUE(P->LoadingWhenLoaded);  // csLoading still set inside Loaded
        EXPECT_FALSE(P->ComponentState().Contains(csLoading));
        EXPECT_FALSE(P->ComponentState().Contains(csReading));
    }
    Log.clear();
    // Frees Early, Late and Inner while Log is still alive; Form itself goes at scope exit.
    Form.DestroyComponents();
}

// The probe freed inside the bracket logs its free and never gets Loaded; only form is loaded.
TEST(Component, ComponentFreedInsideTheBracketIsNotLoaded)
{
    std::vector<std::string> Log;
    TProbe Form(nullptr, &Log, "form");
    {
        LoadingScope Loading(&Form);
        delete new TProbe(&Form, &Log, "gone");
    }
    const std::vector<std::string> Expected = {"free gone", "loaded form"};
    EXPECT_EQ(Log, Expected);
}

// B's Loaded frees A, which comes before it in the owner's list. C must still be loaded even
// though the list shrank before the current position.
TEST(Component, LoadedThatFreesAnEarlierComponentSkipsNoOther)
{
    std::vector<std::string> Log;
    TProbe Form(nullptr, &Log, "form");
    {
        LoadingScope Loading(&Form);
        auto* A = new TProbe(&Form, &Log, "a");
        auto* B = new TProbe(&Form, &Log, "b");
        new TProbe(&Form, &Log, "c");
        B->Victim = A;  // already loaded when B is
    }
    const std::vector<std::string> Expected = {"loaded form", "loaded a", "loaded b", "free a",
                                               "loaded c"};
    EXPECT_EQ(Log, Expected);
}

// Leaving the scope through an exception clears csLoading and csReading but calls no Loaded.
TEST(Component, BracketLeftByAnExceptionClearsTheFlagsWithoutLoaded)
{
    std::vector<std::string> Log;
    TProbe Form(nullptr, &Log, "form");
    try {
        LoadingScope Loading(&Form);
        throw EAbort("stop");
    } catch (const EAbort&) {
    }
    EXPECT_EQ(Form.LoadedCalls, 0);
    EXPECT_FALSE(Form.ComponentState().Contains(csLoading));
    EXPECT_FALSE(Form.ComponentState().Contains(csReading));
}

// TBadLoad's EConvertError passes out of the scope's end. After, listed later than Bad, is also
// expected to have csLoading cleared.
TEST(Component, ErrorInLoadedPassesOutOfTheBracket)
{
    TComponent Form(nullptr);
    auto* Bad = new TBadLoad(&Form);
    auto* After = new TComponent(&Form);
    ExpectRaises<EConvertError>([&] { LoadingScope Loading(&Form); }, "bad layout");
    EXPECT_FALSE(Bad->ComponentState().Contains(csLoading));
    EXPECT_FALSE(After->ComponentState().Contains(csLoading));
}

// Destroying is expected to set csDestroying on Form and on the component it owns.
TEST(Component, DestroyingMarksTheTree)
{
    TComponent Form(nullptr);
    auto* A = new TComponent(&Form);
    Form.Destroying();
    EXPECT_TRUE(Form.ComponentState().Contains(csDestroying));
    EXPECT_TRUE(A->ComponentState().Contains(csDestroying));
}

// For an ownerless component the name path equals the name.
TEST(Component, NamePathIsTheName)
{
    TComponent C(nullptr);
    C.SetName("Grid1");
    EXPECT_EQ(C.GetNamePath(), "Grid1");
}

}  // namespace
