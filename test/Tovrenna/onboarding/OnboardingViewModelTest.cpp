/*
 * Checks how the onboarding model takes up the profile cached in the settings and what saving does
 * to the document store, the model and that cache. A test saves a cached profile first and then
 * creates a model, because the model reads the cache at creation. Saving needs a signed-in account
 * and a profile key; after a successful write the cache is gone, while the failures tried here
 * leave it for another attempt.
 */
#include "Tovrenna/onboarding/OnboardingViewModel.h"

#include "Tovrenna/model/FirebaseObject.h"

#include "../store/StoreFixture.h"

using namespace tovrenna;
using namespace tovrenna::testing;

namespace {

struct OnboardingViewModelTest : StoreFixture {
    std::shared_ptr<OnboardingViewModel> model() { return OnboardingViewModel::create(services()); }
    cloud::Account signUp() { return run(auth->createAccount("ann@example.org", "ann-password")); }
    User answered(std::string key) {
        User user;
        user.key = std::move(key);
        user.firstName = "Ann";
        user.location = "Lisbon";
        user.coreValues = std::vector<std::string>{"Sleep"};
        return user;
    }
};

TEST_F(OnboardingViewModelTest, StartsFromTheCachedProfileOrAFreshOne) {
    for (const char* cached : {"", "{not json"}) {
        // The guard skips the write for an empty string, so such a pass runs without a cached
        // value; text that does not parse as JSON must lead to the same fresh profile.
        if (*cached) settings->set("LastSignUpUser", std::string(cached));
        User fresh = model()->user.value();
        ASSERT_TRUE(fresh.key);
        EXPECT_FALSE(fresh.key->empty());
        EXPECT_FALSE(fresh.firstName);
        EXPECT_FALSE(fresh.createdAt);
        // This would also fail if creating a model stored its fresh record, since the second model
        // would then load the first one's key.
        EXPECT_NE(*model()->user.value().key, *fresh.key) << "each fresh record has a new key";
    }
    User::saveLastSignUpUser(*settings, answered("K1"));
    EXPECT_EQ(model()->user.value(), answered("K1"));
}

TEST_F(OnboardingViewModelTest, SaveWritesTheProfileForTheSignedInAccountAndClearsTheCache) {
    cloud::Account account = signUp();
    // The stored document has a wrong UserID and a token the cached profile lacks, so one save
    // shows both overwriting and merging.
    put("Users", "K1", {{"Key", "K1"}, {"FcmToken", "fcm-1"}, {"UserID", "someone-else"}});
    User::saveLastSignUpUser(*settings, answered("K1"));
    auto m = model();
    run(m->save());

    auto written = *stored("Users", "K1");
    EXPECT_EQ(written.find("UserID")->asString(), account.uid) << "always the signed-in account's uid";
    EXPECT_EQ(written.find("FirstName")->asString(), "Ann");
    EXPECT_EQ(written.find("FcmToken")->asString(), "fcm-1") << "merge keeps what the record leaves out";
    EXPECT_TRUE(written.find("CreatedAt"));
    EXPECT_EQ(m->user.value().createdAt, account.creationDate);
    EXPECT_FALSE(settings->contains("LastSignUpUser"));

    // A creation date already there stays.
    User dated = answered("K2");
    // Two days before the account's own date, so a save that replaced the value would be noticed.
    dated.createdAt = account.creationDate.value() - std::chrono::hours(48);
    User::saveLastSignUpUser(*settings, dated);
    auto again = model();
    run(again->save());
    EXPECT_EQ(again->user.value().createdAt, dated.createdAt);
}

// Nobody signed in (a Google sign-in that failed still starts the onboarding): nothing is
// written, nothing changes, and the error says why.
TEST_F(OnboardingViewModelTest, SaveWithNobodySignedInThrowsBeforeWriting) {
    User::saveLastSignUpUser(*settings, answered("K1"));
    auto m = model();
    try {
        run(m->save());
        // A non-fatal failure, so the state checks below still run.
        ADD_FAILURE() << "saved";
    } catch (const cloud::AuthError& e) {
        EXPECT_EQ(e.code, cloud::AuthError::Code::noCurrentAccount);
    }
    EXPECT_FALSE(stored("Users", "K1"));
    // Equality with the cached profile shows that neither the user ID nor the creation date was
    // filled in before the account check.
    EXPECT_EQ(m->user.value(), answered("K1"));
    EXPECT_TRUE(settings->contains("LastSignUpUser"));
}

TEST_F(OnboardingViewModelTest, SaveWithoutKeyOrWithAFailedWriteKeepsTheCache) {
    signUp();
    User keyless = answered("K1");
    keyless.key.reset();
    User::saveLastSignUpUser(*settings, keyless);
    auto m = model();
    EXPECT_THROW(run(m->save()), MissingDocumentIDError);
    EXPECT_TRUE(storedAll("Users").empty());
    // The key check also comes before the model is changed: no key is generated and no user ID is
    // set.
    EXPECT_EQ(m->user.value(), keyless);

    User::saveLastSignUpUser(*settings, answered("K1"));
    auto failing = model();
    documents->failNext(cloud::FaultInjectingDocumentStore::Operation::set,
                        cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    EXPECT_THROW(run(failing->save()), cloud::CloudError);
    EXPECT_FALSE(stored("Users", "K1"));
    EXPECT_TRUE(settings->contains("LastSignUpUser")) << "the answers survive for another try";
    // Unlike the missing key, a failed write happens after the uid was put into the model, and it
    // stays there.
    EXPECT_EQ(failing->user.value().userID, auth->currentAccount()->uid);
}

}  // namespace
