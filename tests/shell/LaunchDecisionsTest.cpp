/*
 * Tests the shell's launch decisions as plain functions. readProgramStart turns the command-line
 * arguments into a kind (normal, login item, sign-in callback or invalid) with a problem text and
 * the callback address. instanceRole maps that kind and whether another instance runs to what this
 * process does, and initialWindow and reopenWindow pick the window from onboarding, sign-in and
 * login-start state.
 */
#include "shell/LaunchDecisions.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace corvandle::shell;
using Kind = ProgramStart::Kind;

namespace {

// `name` is both the parameterised test's name and what PrintTo shows in place of the case's
// bytes.
struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    Kind kind;
};
// The case's name in test listings, instead of its bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* out)
{
    *out << c.name;
}


class ProgramStartTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramStartTest, ReadsWhatTheCommandLineAsksFor)
{
    const ProgramStart start = readProgramStart(GetParam().arguments);
    EXPECT_EQ(start.kind, GetParam().kind);
    // A problem text is present exactly when the kind is Invalid.
    EXPECT_EQ(start.problem.isEmpty(), start.kind != Kind::Invalid);
    // A problem text never repeats the arguments: a callback carries secrets.
    for (const QString& argument : GetParam().arguments)
        EXPECT_FALSE(!argument.isEmpty() && start.problem.contains(argument));
}

// The last argument names each instance after its case, so the names must stay unique and use only
// letters, digits and underscores, as GoogleTest names require.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramStartTest,
    testing::Values(
        ArgumentsCase{"none", {}, Kind::Normal},
        ArgumentsCase{"loginItem", {QStringLiteral("--login-item")}, Kind::LoginItem},
        ArgumentsCase{"appleCallback", {QStringLiteral("corvandlemac://auth#id_token=a.b.c&state=mac_s")},
                      Kind::SignInCallback},
        ArgumentsCase{"googleCallback", {QStringLiteral("com.googleusercontent.apps.1-ab:/oauth2redirect?code=x")},
                      Kind::SignInCallback},
        // Browsers leave these unencoded in a fragment.
        ArgumentsCase{"unencodedFragment", {QStringLiteral("corvandlemac://auth#state=mac_x|y^{z}")},
                      Kind::SignInCallback},
        ArgumentsCase{"unknownOption", {QStringLiteral("--login")}, Kind::Invalid},
        ArgumentsCase{"noScheme", {QStringLiteral("no scheme here")}, Kind::Invalid},
        ArgumentsCase{"twoArguments", {QStringLiteral("--login-item"), QStringLiteral("corvandlemac://auth")},
                      Kind::Invalid}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

TEST(ProgramStart, KeepsTheCallbackAddressWhole)
{
    // The fragment holds an unencoded '|'; the callback must match the tolerant parse of the whole
    // string, fragment included.
    const QString url = QStringLiteral("corvandlemac://auth#id_token=a.b.c&state=mac_x|y");
    const ProgramStart start = readProgramStart({url});
    EXPECT_EQ(start.callback, QUrl(url, QUrl::TolerantMode));
}

struct RoleCase {
    Kind kind;
    bool anotherRuns;
    InstanceRole role;
};

TEST(InstanceRole, Table)
{
    // Columns: the start's kind, whether another instance runs, and the expected role; a login
    // start with another instance already running exits without a word.
    const RoleCase cases[] = {
        {Kind::Normal, false, InstanceRole::BecomeInstance},
        {Kind::Normal, true, InstanceRole::AskInstanceToReopen},
        {Kind::LoginItem, false, InstanceRole::BecomeInstance},
        {Kind::LoginItem, true, InstanceRole::ExitQuietly},
        // A callback never starts the program: only the instance that began the
        // sign-in can finish it.
        {Kind::SignInCallback, false, InstanceRole::HandCallbackToInstance},
        {Kind::SignInCallback, true, InstanceRole::HandCallbackToInstance},
    };
    for (const RoleCase& c : cases)
        EXPECT_EQ(instanceRole(c.kind, c.anotherRuns), c.role)
            << static_cast<int>(c.kind) << " another instance: " << c.anotherRuns;
}

struct WindowCase {
    bool onboarded;
    bool signedIn;
    bool loginItem;
    WindowChoice launch;
    WindowChoice reopen;
};

TEST(WindowChoice, LaunchAndReopenTable)
{
    // A login start only turns the launch of an onboarded, signed-in user into Nothing;
    // reopenWindow takes no login flag, and any user not both onboarded and signed in gets
    // Onboarding either way.
    const WindowCase cases[] = {
        {true, true, false, WindowChoice::PopoverElseOnboarding, WindowChoice::PopoverElseOnboarding},
        {true, true, true, WindowChoice::Nothing, WindowChoice::PopoverElseOnboarding},
        {true, false, false, WindowChoice::Onboarding, WindowChoice::Onboarding},
        {true, false, true, WindowChoice::Onboarding, WindowChoice::Onboarding},
        {false, true, false, WindowChoice::Onboarding, WindowChoice::Onboarding},
        {false, true, true, WindowChoice::Onboarding, WindowChoice::Onboarding},
        {false, false, true, WindowChoice::Onboarding, WindowChoice::Onboarding},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "onboarded " << c.onboarded << ", signed in " << c.signedIn
                                        << ", login item " << c.loginItem);
        EXPECT_EQ(initialWindow(c.onboarded, c.signedIn, c.loginItem), c.launch);
        EXPECT_EQ(reopenWindow(c.onboarded, c.signedIn), c.reopen);
    }
}

} // namespace
