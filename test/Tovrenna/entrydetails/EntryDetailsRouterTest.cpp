// The entry-details router: one path for the entry's screens and the flows started from it; the
// PHQ-9 cut-back by the encoded case names; the destinations that show NotBuiltView for now.

#include "Tovrenna/app/PopBackInPath.h"
#include "Tovrenna/journal/EntryDetailsNavigationRouter.h"
#include "platform/json/Json.h"
#include "platform/ui/Node.h"
#include "test/Tovrenna/entrydetails/EntryDetailsFixture.h"

#include <gtest/gtest.h>

using namespace tovrenna;
namespace ui = platform::ui;
namespace json = platform::json;

namespace {

// A PHQ-9 flow's step as that flow will push it: its own type, coded in the one-key form.
struct Phq9Step {
    std::string caseName;
    bool operator==(const Phq9Step&) const = default;
};
json::Value encodeDestination(const Phq9Step& step) {
    json::Object payload;
    json::Object out;
    out.set(step.caseName, json::Value(std::move(payload)));
    return json::Value(std::move(out));
}
std::string destinationTypeName(const Phq9Step&) { return "Tovrenna.DepressionTest"; }

// A router that hosts the PHQ-9 flow beside the entry's screens, as the flows join it.
class HostRouter final : public EntryDetailsNavigationRouter, public RouterProtocol<Phq9Step> {
public:
    using EntryDetailsNavigationRouter::navigate;
    using RouterProtocol<Phq9Step>::navigate;
    static std::shared_ptr<HostRouter> create() { return std::shared_ptr<HostRouter>(new HostRouter()); }
};

std::vector<std::string> pathTexts(const ui::NavigationPath& path) {
    std::vector<std::string> out;
    for (const auto& d : path) out.push_back(d.encoded() ? json::write(*d.encoded()) : "?");
    return out;
}

}  // namespace

// A test's steps interleave with the entry's destinations on the one path, in push order; the
// PHQ-9 cut-back finds "depressionView" in the encoded path and removes it with everything
// above it in one change; navigateToRoot is one change whatever the path holds.
TEST(EntryDetailsRouterTest, FlowsShareOnePathAndUnwindInOneChange) {
    auto router = HostRouter::create();
    router->navigate(EntryDetailDestination{entryDetail::AnxietyTestResultView{}});
    router->navigate(EntryDetailDestination{entryDetail::DepressionView{}});
    router->navigate(Phq9Step{"depressionTestInfo"});
    router->navigate(Phq9Step{"depressionTest"});
    router->navigate(Phq9Step{"depressionTestResult"});
    EXPECT_EQ(pathTexts(router->navigationPath.value()),
              (std::vector<std::string>{R"({"anxietyTestResultView":{}})", R"({"depressionView":{}})",
                                        R"({"depressionTestInfo":{}})", R"({"depressionTest":{}})",
                                        R"({"depressionTestResult":{}})"}));
    auto encoded = encodedNavigationPath(router->navigationPath.value());
    ASSERT_TRUE(encoded);
    EXPECT_EQ((*encoded)[0], "Tovrenna.DepressionTest");

    auto before = router->navigationPath.changeCount();
    popOutOfDepressionTestFlow(false, *router);
    EXPECT_EQ(router->navigationPath.changeCount(), before + 1);
    EXPECT_EQ(pathTexts(router->navigationPath.value()), (std::vector<std::string>{R"({"anxietyTestResultView":{}})"}));

    router->navigate(EntryDetailDestination{entryDetail::DepressionView{}});
    router->navigate(Phq9Step{"depressionTestInfo"});
    router->navigate(Phq9Step{"depressionTest"});
    before = router->navigationPath.changeCount();
    router->navigateToRoot();
    EXPECT_EQ(router->navigationPath.changeCount(), before + 1);
    EXPECT_TRUE(router->navigationPath.value().empty());

    router->navigateBack();  // on an empty path: nothing happens
    EXPECT_TRUE(router->navigationPath.value().empty());
    router->navigate(EntryDetailDestination{entryDetail::DepressionTest{.isFromAccurateTest = true}});
    router->navigate(EntryDetailDestination{entryDetail::AnxietyTest{.isFromInAccurateTest = false}});
    router->navigateBack();
    EXPECT_EQ(pathTexts(router->navigationPath.value()),
              (std::vector<std::string>{R"({"depressionTest":{"isFromAccurateTest":true}})"}));
}

struct EntryDetailsDestinationsTest : entrydetailstest::EntryDetailsFixture {};

// The self-test, breathing and report screens are pushed with their exact values and say they
// are not available yet; the stack's back control returns to the entry.
TEST_F(EntryDetailsDestinationsTest, UnbuiltDestinationsArePushedAndSaySo) {
    openEntry();
    ASSERT_TRUE(driver.exists(ui::byIdentifier("entryDetails")));
    const std::vector<EntryDetailDestination> unbuilt{
        {entryDetail::MindfulBreathingPrompt{}}, {entryDetail::AnxietyView{}},
        {entryDetail::DepressionView{}},         {entryDetail::DepressionTest{.isFromAccurateTest = true}},
        {entryDetail::AnxietyTest{.isFromInAccurateTest = true}}, {entryDetail::SelectTest{}},
        {entryDetail::AnxietyTestResultView{}},  {entryDetail::DepressionTestResultView{}}};
    for (const auto& destination : unbuilt) {
        auto router = routerOfCover();
        router->navigate(destination);
        ASSERT_EQ(router->navigationPath.value().size(), 1u);
        EXPECT_TRUE(*router->navigationPath.value().back().as<EntryDetailDestination>() == destination);
        EXPECT_TRUE(driver.exists(ui::byText("Not available yet"))) << destination.caseName();
        driver.back();
        EXPECT_TRUE(router->navigationPath.value().empty());
        EXPECT_TRUE(driver.exists(ui::byIdentifier("entryDetails")));
    }
}
