/*
 * Exercises the SQLite document store: reads, writes, queries, listeners and files on disk. Most
 * tests use a fresh in-memory store and a manual loop, so a listener hears something only while a
 * test runs that loop, be it until idle or inside a blocking call. Listener tests keep a running
 * copy of the result from the changes they are told of and compare it with a fresh query. Tests on
 * real files reopen them, damage them through a separate SQLite connection, or compare reads
 * shared by several threads with reads by one.
 */
#include "platform/cloud/SqliteDocumentStore.h"

#include "platform/cloud/DocumentId.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

using namespace platform;
using namespace platform::cloud;
using json::Array;
using runtime::Task;

namespace {

// Lists the keys in the order the object holds them, for tests that check the order of fields as
// well as their content.
std::vector<std::string> keysOf(const Object& o) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : o) keys.push_back(k);
    return keys;
}

std::vector<std::string> idsOf(const QuerySnapshot& s) {
    std::vector<std::string> ids;
    for (const auto& d : s.documents) ids.push_back(d.id);
    return ids;
}

using Ids = std::vector<std::string>;

// Each test gets its own empty store. The helpers block until their operation is done, so a test
// reads as a plain sequence of steps.
class DocumentStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    std::shared_ptr<SqliteDocumentStore> store = SqliteDocumentStore::open(loop, ":memory:");

    // Runs the loop until the task is finished, which can also deliver what was already posted to
    // listeners. A test that wants a delivery to stay pending has to use spawn instead.
    template <class T>
    T await(Task<T> task) {
        return runtime::runBlocking(loop, std::move(task));
    }
    void put(const std::string& collection, const std::string& id, Object data, Write mode = Write::replace) {
        await(store->set(collection, id, std::move(data), mode));
    }
    DocumentSnapshot get(const std::string& collection, const std::string& id) {
        return await(store->get(collection, id));
    }
    Ids query(Query q) { return idsOf(await(store->query(std::move(q)))); }
};

// Writes, then notes how many snapshots the listener had seen at the moment the write completed.
Task<void> writeAndLook(std::shared_ptr<SqliteDocumentStore> store, Object data, const std::size_t* count,
                        std::size_t* countRightAfter) {
    // The caller blocks on this task with both counters on its own stack, so the pointers stay
    // valid across the suspension.
    co_await store->set(std::string("EmotionsList"), std::string("Doc"), std::move(data), Write::replace);
    *countRightAfter = *count;
}

// Keeps what the store hands a listener: the ids of its first result in the order it ends up in,
// then each change as "+id", "~id" or "-id", applied to its own copy of the result. Documents
// holding "Refused" are turned away. Anything a correct store never does lands in `faults`.
// Made `inParts`, it lets the store build a large first result in parts on several threads.
class RecordingListener final : public ResultListener {
public:
    explicit RecordingListener(bool inParts = false) : inParts_(inParts) {}

    // Returning null declines a read in parts. The parts themselves are made with the default, so
    // they would decline to be divided further.
    std::unique_ptr<ResultBuilder> part() override {
        if (!inParts_) return nullptr;
        ++parts;
        return std::make_unique<RecordingListener>();
    }
    // Entry by entry, from names the part that supplies the next document of the whole result.
    // With parts holding a, c and b, the list 0, 1, 0 yields a, b, c: each part is used up front
    // to back and never reordered.
    void join(std::vector<std::unique_ptr<ResultBuilder>>& made, const std::vector<std::uint32_t>& from) override {
        if (!first.empty()) faults.push_back("joined after adding");
        std::vector<std::size_t> taken(made.size());
        for (std::uint32_t k : from) {
            auto& part = static_cast<RecordingListener&>(*made[k]);
            // Checked before reading, since a list naming a part too often would run past the end
            // of its ids.
            if (taken[k] == part.first.size()) return faults.push_back("joined more than a part holds");
            first.push_back(part.first[taken[k]++]);
        }
        for (std::size_t k = 0; k < made.size(); ++k) {
            auto& part = static_cast<RecordingListener&>(*made[k]);
            if (taken[k] != part.first.size()) faults.push_back("a document of a part left out");
            // A map merge moves over only the keys the target does not have yet. Whatever stays
            // behind in the part was therefore present in an earlier one.
            current.merge(part.current);
            if (!part.current.empty()) faults.push_back("a document in two parts");
        }
    }
    // A refused document is turned away before anything is recorded, so it leaves no trace in the
    // ids or in the copy.
    bool add(std::string_view id, json::FieldSource& fields) override {
        Object data = fields.object();
        if (data.contains("Refused")) return false;
        first.emplace_back(id);
        current[std::string(id)] = std::move(data);
        return true;
    }
    void arrange(const std::vector<std::size_t>& order) override { applyOrder(first, order); }
    void deliver() override {
        if (++deliveries > 1) faults.push_back("delivered twice");
    }
    // The kind decides what comes with the change: a removal has no content, an addition or an
    // edit must have some. Each change is noted and then applied to the copy.
    void change(ResultChange kind, std::string_view id, json::FieldSource* fields) override {
        const std::string key(id);
        if (deliveries == 0) faults.push_back("a change before the first result: " + key);
        if (kind == ResultChange::removed) {
            changes.push_back("-" + key);
            if (fields) faults.push_back("content with a removal: " + key);
            current.erase(key);
            return;
        }
        changes.push_back((kind == ResultChange::added ? "+" : "~") + key);
        if (!fields) return faults.push_back("no content: " + key);
        // Looks for the id before storing it, as the next line would hide a second addition by
        // overwriting the first.
        if (kind == ResultChange::added && current.contains(key)) faults.push_back("added twice: " + key);
        current[key] = fields->object();
    }

    // Builds a snapshot from the listener's own copy. The map keeps its ids sorted, so the order
    // matches that of a query and the two can be compared directly.
    QuerySnapshot result() const {
        QuerySnapshot snapshot;
        for (const auto& [id, data] : current) snapshot.documents.push_back(DocumentSnapshot{id, data});
        return snapshot;
    }

    // Ids in the order of the first result; later changes do not touch this list, while the map
    // below follows them.
    Ids first;
    std::map<std::string, Object> current;
    Ids changes;
    Ids faults;
    int deliveries = 0;
    int parts = 0;  // made by part()

private:
    bool inParts_ = false;
};

// A folder under the system temp folder, removed with everything in it at the end of the test.
struct TempFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("cloud-test-" + generateDocumentId());
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST_F(DocumentStoreTest, GetTellsAMissingDocumentFromAStoredOneAndKeepsTypes) {
    DocumentSnapshot missing = get("JournalEntries", "e1");
    // A read of something that does not exist succeeds: the snapshot carries the id asked for and
    // no data.
    EXPECT_EQ(missing.id, "e1");
    EXPECT_FALSE(missing.exists());

    // A time with odd nanoseconds, so rounding to microseconds or less anywhere on the way would
    // be noticed.
    const Date created{std::chrono::nanoseconds{1'700'000'000'123'456'789}};
    put("JournalEntries", "e1",
        Object{{"Title", "Walk"}, {"Duration", 93}, {"Score", 3.0}, {"CreatedAt", created}, {"IsNotes", false}});
    DocumentSnapshot found = get("JournalEntries", "e1");
    ASSERT_TRUE(found.exists());
    EXPECT_EQ(keysOf(*found.data), (Ids{"Title", "Duration", "Score", "CreatedAt", "IsNotes"}));
    // A whole number and a double with a whole value must each come back as what they were,
    // although 3.0 could be written as 3.
    EXPECT_TRUE(found.data->find("Duration")->isInteger());
    EXPECT_TRUE(found.data->find("Score")->isDouble());
    EXPECT_EQ(found.data->find("CreatedAt")->asDate(), created);
    // The same id in another collection is another document.
    EXPECT_FALSE(get("Users", "e1").exists());
}

TEST_F(DocumentStoreTest, MergeKeepsOtherFieldsMergesMapsDeeplyAndReplacesArraysWhole) {
    const Object stored{{"A", 1}, {"B", Object{{"x", 1}, {"y", 2}}}, {"C", Array{1, 2, 3}}, {"D", "keep"}};
    // Covers the merge rules at once: B is a map and is merged inside, C is an array and is
    // replaced, E is new, and the null for A is stored as a null instead of deleting the field.
    const Object changes{{"B", Object{{"y", 3}, {"z", 4}}}, {"C", Array{9}}, {"E", true}, {"A", nullptr}};

    put("Users", "u1", stored);
    put("Users", "u1", changes, Write::merge);
    Object merged = *get("Users", "u1").data;
    EXPECT_EQ(merged, (Object{{"A", nullptr},
                              {"B", Object{{"x", 1}, {"y", 3}, {"z", 4}}},
                              {"C", Array{9}},
                              {"D", "keep"},
                              {"E", true}}));
    // Fields that were there keep their places and new ones go to the end, also inside the nested
    // map, even though the changes name A last.
    EXPECT_EQ(keysOf(merged), (Ids{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(keysOf(merged.find("B")->asObject()), (Ids{"x", "y", "z"}));

    put("Users", "u1", changes, Write::replace);
    EXPECT_EQ(*get("Users", "u1").data, changes);

    // Merging into a document that does not exist creates it.
    put("Users", "new", Object{{"A", 1}}, Write::merge);
    EXPECT_EQ(*get("Users", "new").data, (Object{{"A", 1}}));
}

TEST_F(DocumentStoreTest, RemoveDeletesTheDocumentAndItsIndexEntries) {
    put("GAD", "g1", Object{{"User_FK", "u1"}});
    put("GAD", "g2", Object{{"User_FK", "u1"}});
    await(store->remove("GAD", "g1"));
    await(store->remove("GAD", "never-there"));  // not an error

    EXPECT_FALSE(get("GAD", "g1").exists());
    // Asked once through a filter and once without, because a leftover in either the index or the
    // collection would bring g1 back.
    EXPECT_EQ(query(Query{"GAD"}.whereEqual("User_FK", "u1")), (Ids{"g2"}));
    EXPECT_EQ(query(Query{"GAD"}), (Ids{"g2"}));
}

TEST_F(DocumentStoreTest, QueriesAndTheirFiltersAndReturnResultsInIdOrder) {
    // Written out of id order, with a document of another collection that would match some of the
    // filters.
    put("JournalEntries", "e3", Object{{"User_FK", "u1"}, {"IsDeleted", false}, {"Mood", 2}});
    put("JournalEntries", "e1", Object{{"User_FK", "u1"}, {"IsDeleted", true}, {"Mood", 1}});
    put("JournalEntries", "e2", Object{{"User_FK", "u1"}, {"IsDeleted", false}, {"Tags", Array{"a", "b"}}});
    put("JournalEntries", "e0", Object{{"User_FK", "u2"}, {"IsDeleted", false}, {"Mood", 1.0}, {"Note", nullptr}});
    put("Users", "e9", Object{{"User_FK", "u1"}, {"IsDeleted", false}});

    struct Case {
        const char* name;
        Query query;
        Ids expected;
    };
    // For "in and equality" both users qualify, and Mood must equal 1: e1 holds the integer and e0
    // the double 1.0, so both match, while e3 holds 2. The text "1" matches neither.
    for (const Case& c : {
             Case{"whole collection", Query{"JournalEntries"}, {"e0", "e1", "e2", "e3"}},
             Case{"two equalities", Query{"JournalEntries"}.whereEqual("User_FK", "u1").whereEqual("IsDeleted", false),
                  {"e2", "e3"}},
             Case{"in", Query{"JournalEntries"}.whereIn("Mood", Array{2, 7}), {"e3"}},
             Case{"in and equality", Query{"JournalEntries"}.whereIn("User_FK", Array{"u1", "u2"}).whereEqual("Mood", 1),
                  {"e0", "e1"}},
             Case{"integer meets whole double", Query{"JournalEntries"}.whereEqual("Mood", 1.0), {"e0", "e1"}},
             Case{"type matters otherwise", Query{"JournalEntries"}.whereEqual("Mood", "1"), {}},
             Case{"null matches a stored null only", Query{"JournalEntries"}.whereEqual("Note", nullptr), {"e0"}},
             Case{"array value", Query{"JournalEntries"}.whereEqual("Tags", Array{"a", "b"}), {"e2"}},
             Case{"missing field matches nothing", Query{"JournalEntries"}.whereEqual("Nope", false), {}},
             Case{"no match", Query{"JournalEntries"}.whereEqual("User_FK", "u3"), {}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(query(c.query), c.expected);
    }

    // Rewriting a document moves it between results: the index follows every write.
    put("JournalEntries", "e3", Object{{"IsDeleted", true}}, Write::merge);
    // The merge touched only IsDeleted, so e3 fails the second filter while still belonging to u1.
    EXPECT_EQ(query(Query{"JournalEntries"}.whereEqual("User_FK", "u1").whereEqual("IsDeleted", false)), (Ids{"e2"}));
    // A replacement without User_FK takes e2 out of the user's documents, whereas the merged e3
    // stays among them.
    put("JournalEntries", "e2", Object{{"Other", 1}});
    EXPECT_EQ(query(Query{"JournalEntries"}.whereEqual("User_FK", "u1")), (Ids{"e1", "e3"}));
}

// Matching documents are read in the order they lie in the file, stepping over close neighbours
// and seeking across wide gaps; either way each one is found once and the result is in id order.
TEST_F(DocumentStoreTest, QueriesFindNeighbouringAndFarApartDocumentsAlike) {
    Ids wanted, all;
    // Written in falling id order, so the file holds them in the reverse of id order, with rows of
    // another collection in between.
    for (int n = 199; n >= 0; --n) {
        // Adding 1000 gives all ids the same length, d1000 to d1199, so their order as text is
        // their order as numbers.
        const std::string id = "d" + std::to_string(1000 + n);
        // Wanted are the multiples of 37, the block from 50 to 53 and the last one. That makes 11
        // documents, some side by side and others dozens of rows apart; 10 remain once number 74
        // is removed.
        const bool isWanted = n % 37 == 0 || (n >= 50 && n <= 53) || n == 199;
        put("C", id, Object{{"Wanted", isWanted}, {"N", n}});
        if (n % 5 == 0) put("Other", id, Object{{"Wanted", true}});
        if (isWanted && n != 74) wanted.push_back(id);
        if (n != 74) all.push_back(id);
    }
    // Deletes one of the wanted documents after it was written, which leaves a hole in the middle
    // of the rows.
    await(store->remove("C", "d1074"));
    std::sort(wanted.begin(), wanted.end());
    std::sort(all.begin(), all.end());

    EXPECT_EQ(query(Query{"C"}.whereEqual("Wanted", true)), wanted);
    // No document holds "yes", so the second value must add nothing and must not make any document
    // appear twice.
    EXPECT_EQ(query(Query{"C"}.whereIn("Wanted", Array{true, "yes"})), wanted);
    EXPECT_EQ(query(Query{"C"}), all);

    // The first result of a listener is checked against the same list, since it is built
    // separately from the answer to a query.
    auto listener = std::make_shared<RecordingListener>();
    auto registration = store->listenToResults(Query{"C"}.whereEqual("Wanted", true), listener, {});
    loop.runUntilIdle();
    EXPECT_EQ(listener->first, wanted);
}

// The index stops narrowing by a filter that removes next to nothing; the result must not care.
TEST_F(DocumentStoreTest, EveryFilterDecidesWhetherItsIndexNarrowsMuchOrLittle) {
    Ids shared, third, both;
    for (int n = 0; n < 600; ++n) {
        const std::string id = "e" + std::to_string(1000 + n);
        // Mostly is false for 30 of the 600 documents and Rarely is true for 200. Both hold for
        // 190, because ten multiples of three also leave 7 when divided by 20.
        const bool mostly = n % 20 != 7, rarely = n % 3 == 0;
        put("C", id, Object{{"U", "u1"}, {"Mostly", mostly}, {"Rarely", rarely}});
        if (mostly) shared.push_back(id);
        if (rarely) third.push_back(id);
        if (mostly && rarely) both.push_back(id);
    }
    EXPECT_EQ(query(Query{"C"}.whereEqual("U", "u1").whereEqual("Mostly", true)), shared);
    EXPECT_EQ(query(Query{"C"}.whereEqual("U", "u1").whereEqual("Rarely", true)), third);
    // The same filters in different orders, so the answer cannot depend on which one is looked up
    // first.
    EXPECT_EQ(query(Query{"C"}.whereEqual("Mostly", true).whereEqual("U", "u1").whereEqual("Rarely", true)), both);
    EXPECT_EQ(query(Query{"C"}.whereEqual("Rarely", true).whereEqual("Mostly", true)), both);
}

TEST_F(DocumentStoreTest, AResultListenerGetsItsFirstResultInIdOrderWithoutWhatItRefuses) {
    put("C", "c", Object{{"T", "x"}, {"V", 1}});
    put("C", "a", Object{{"T", "x"}});
    put("C", "r", Object{{"T", "x"}, {"Refused", true}});
    put("C", "b", Object{{"T", "y"}});
    auto listener = std::make_shared<RecordingListener>();
    std::vector<CloudError::Code> errors;
    auto registration = store->listenToResults(Query{"C"}.whereEqual("T", "x"), listener,
                                               [&](const CloudError& e) { errors.push_back(e.code); });
    EXPECT_EQ(listener->deliveries, 0) << "delivered on the loop, not inside the call";
    loop.runUntilIdle();
    EXPECT_EQ(listener->deliveries, 1);
    // The document b fails the filter and r is refused by the listener; the other two arrive
    // sorted although c was written first.
    EXPECT_EQ(listener->first, (Ids{"a", "c"}));
    EXPECT_TRUE(errors.empty());

    // A query with an empty list of values is not thrown back at the caller. It comes through the
    // error callback once the loop runs.
    auto refused = store->listenToResults(Query{"C"}.whereIn("T", Array{}), std::make_shared<RecordingListener>(),
                                          [&](const CloudError& e) { errors.push_back(e.code); });
    loop.runUntilIdle();
    EXPECT_EQ(errors, std::vector{CloudError::Code::invalidArgument});
}

// Each write reaches a listener as the one document it changed in the result, and nothing else:
// the listener's copy then equals what the query reads afresh.
TEST(ResultChanges, EachWriteDeliversExactlyItsDifference) {
    // The second time is the earlier one, so the step that sets it really changes the field it
    // writes.
    const Date t1{std::chrono::seconds{1'700'000'000}}, t2{std::chrono::seconds{1'600'000'000}};
    auto entry = [&](const char* user, bool deleted, Date created, const char* text) {
        return Object{{"User_FK", user}, {"IsDeleted", deleted}, {"CreatedAt", created}, {"Text", text}};
    };
    using Step = std::function<Task<void>(DocumentStore&)>;
    // Captures by value, because the step runs long after this call has returned and its arguments
    // are gone.
    auto write = [](const char* id, Object data, Write mode = Write::replace) -> Step {
        return [=](DocumentStore& s) { return s.set("E", id, data, mode); };
    };
    auto remove = [](const char* id) -> Step { return [=](DocumentStore& s) { return s.remove("E", id); }; };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Ids changes;
    };
    // Each case lists the writes and the exact changes the listener must record, where "+" is an
    // arrival, "~" an edit and "-" a departure. In the last case four writes give four changes: c
    // arrives, is edited and goes again, and a leaves in between. They are neither combined nor
    // cancelled against each other.
    const std::vector<Case> cases{
        {"a new entry", {write("c", entry("u1", false, t1, "new"))}, {"+c"}},
        {"a change inside the result", {write("a", Object{{"Text", "edited"}}, Write::merge)}, {"~a"}},
        {"a delete", {remove("a")}, {"-a"}},
        {"a soft delete moves it out of the filter", {write("b", Object{{"IsDeleted", true}}, Write::merge)}, {"-b"}},
        {"an undelete moves it into the filter", {write("d", Object{{"IsDeleted", false}}, Write::merge)}, {"+d"}},
        {"a change to the sort field", {write("b", Object{{"CreatedAt", t2}}, Write::merge)}, {"~b"}},
        {"the same content again", {write("a", entry("u1", false, t1, "a"))}, {}},
        {"the same content in another key order",
         {write("a", Object{{"Text", "a"}, {"CreatedAt", t1}, {"IsDeleted", false}, {"User_FK", "u1"}})},
         {}},
        {"another user's entry", {write("x", entry("u2", false, t1, "x")), remove("y")}, {}},
        {"a deleted entry stays deleted", {write("d", Object{{"Text", "still gone"}}, Write::merge)}, {}},
        {"removing what does not exist", {remove("nothing")}, {}},
        {"another collection",
         {[&](DocumentStore& s) { return s.set("Other", "a", entry("u1", false, t1, "a"), Write::replace); }},
         {}},
        {"several writes before the loop runs",
         {write("c", entry("u1", false, t1, "new")), write("c", Object{{"Text", "edited"}}, Write::merge),
          write("a", Object{{"IsDeleted", true}}, Write::merge), remove("c")},
         {"+c", "~c", "-a", "-c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new loop and store for each case, so that all of them start from the same five
        // documents.
        runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
        auto store = SqliteDocumentStore::open(loop, ":memory:");
        // The documents a and b are in the result. The others are just outside it: d is marked as
        // deleted, and x and y belong to another user.
        for (auto [id, data] : {std::pair{"a", entry("u1", false, t1, "a")}, std::pair{"b", entry("u1", false, t1, "b")},
                                std::pair{"d", entry("u1", true, t1, "d")}, std::pair{"x", entry("u2", false, t1, "x")},
                                std::pair{"y", entry("u2", false, t1, "y")}})
            runtime::runBlocking(loop, store->set("E", id, data, Write::replace));
        const Query mine = Query{"E"}.whereEqual("User_FK", "u1").whereEqual("IsDeleted", false);
        auto listener = std::make_shared<RecordingListener>();
        auto registration = store->listenToResults(mine, listener, {});
        loop.runUntilIdle();
        ASSERT_EQ(listener->first, (Ids{"a", "b"}));

        // All the steps are spawned before the loop runs to the end, so later writes do not wait
        // for the listener to hear of earlier ones.
        for (const Step& step : c.steps) runtime::spawn(step(*store), loop);
        loop.runUntilIdle();
        EXPECT_EQ(listener->changes, c.changes);
        // Compares the copy built from changes with a fresh read, which catches a change that was
        // announced correctly but carried the wrong content.
        EXPECT_EQ(listener->result(), runtime::runBlocking(loop, store->query(mine)));
        EXPECT_EQ(listener->faults, Ids{});
    }
}

TEST_F(DocumentStoreTest, ListenersOnTwoQueriesSeeOnlyTheirOwnDocuments) {
    put("E", "a1", Object{{"User_FK", "u1"}});
    put("E", "b1", Object{{"User_FK", "u2"}});
    auto first = std::make_shared<RecordingListener>(), second = std::make_shared<RecordingListener>();
    auto one = store->listenToResults(Query{"E"}.whereEqual("User_FK", "u1"), first, {});
    auto two = store->listenToResults(Query{"E"}.whereEqual("User_FK", "u2"), second, {});
    loop.runUntilIdle();
    put("E", "a2", Object{{"User_FK", "u1"}});
    put("E", "b2", Object{{"User_FK", "u2"}});
    put("E", "a1", Object{{"User_FK", "u1"}, {"Text", "x"}});
    await(store->remove("E", "b1"));
    // One write, heard differently by each listener: the first loses a2 and the second gains it.
    put("E", "a2", Object{{"User_FK", "u2"}});  // moves from one result to the other
    loop.runUntilIdle();
    EXPECT_EQ(first->first, Ids{"a1"});
    EXPECT_EQ(first->changes, (Ids{"+a2", "~a1", "-a2"}));
    EXPECT_EQ(second->first, Ids{"b1"});
    EXPECT_EQ(second->changes, (Ids{"+b2", "-b1", "+a2"}));
    EXPECT_EQ(first->faults, Ids{});
    EXPECT_EQ(second->faults, Ids{});
}

// The first result is read off the loop (a large one on several threads at once, when the
// listener can be built in parts); writes made meanwhile reach the listener once each, whether
// the read saw them or not.
TEST(ResultChanges, WritesDuringTheFirstReadAreToldOnceEach) {
    TempFolder folder;
    for (const char* where : {"file", "file, in parts", "memory"}) {
        SCOPED_TRACE(where);
        const std::string kind = where;
        runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
        // Each file-based round gets a new file in the shared folder, so no round sees documents
        // of another.
        auto store = SqliteDocumentStore::open(
            loop, kind == "memory" ? std::filesystem::path(":memory:") : folder.path / (generateDocumentId() + ".sqlite"));
        for (int n = 0; n < 2000; ++n)
            runtime::spawn(store->set("E", "d" + std::to_string(10000 + n), Object{{"U", "u1"}, {"N", n}},
                                      Write::replace),
                           loop);
        loop.runUntilIdle();
        const Query mine = Query{"E"}.whereEqual("U", "u1");
        // Only the middle round lets the listener be built in parts; the two others collect
        // everything in one builder.
        auto listener = std::make_shared<RecordingListener>(kind == "file, in parts");
        auto registration = store->listenToResults(mine, listener, {});
        // Spawned right after the listener was registered and before the loop runs again. A third
        // remove a document, a third rewrite one and a third add a new one. The steps of 7 reach
        // at most d11393, so the ids of the first two kinds all exist.
        for (int n = 0; n < 200; ++n) {
            const std::string id = "d" + std::to_string(10000 + n * 7);
            if (n % 3 == 0)
                runtime::spawn(store->remove("E", id), loop);
            else if (n % 3 == 1)
                runtime::spawn(store->set("E", id, Object{{"U", "u1"}, {"N", -n}}, Write::replace), loop);
            else
                runtime::spawn(store->set("E", "new" + std::to_string(n), Object{{"U", "u1"}}, Write::replace), loop);
        }
        loop.runUntilIdle();
        EXPECT_EQ(listener->deliveries, 1);
        // Should the read already contain a write that is then announced again, or miss one that
        // is never announced, the copy and the query would differ or a fault would be noted.
        EXPECT_EQ(listener->result(), runtime::runBlocking(loop, store->query(mine)));
        EXPECT_EQ(listener->faults, Ids{});
    }
}

// A read large enough to be shared out among several threads, each reading stretches of the file
// through a connection of its own, gives what one thread reading alone gives: the same documents
// in id order, however the query narrows and whichever builder collects them.
TEST(SharedReads, GiveWhatOneThreadReadingAloneGives) {
    TempFolder folder;
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    const auto path = folder.path / "documents.sqlite";
    auto file = SqliteDocumentStore::open(loop, path);
    auto alone = SqliteDocumentStore::open(loop, ":memory:");  // one connection, so one thread
    // Two users' documents, some deleted and some that listeners refuse, written out of id order;
    // half of the ids share a beginning longer than a quick comparison looks at.
    for (int n = 0; n < 3000; ++n) {
        // Since 7919 and 3000 have no common divisor, each number from 0 to 2999 comes up exactly
        // once, so no write replaces another, while the order looks shuffled.
        const std::string id = (n % 2 ? "a-shared-beginning-" : "") + std::to_string((n * 7919) % 3000);
        // User u2 owns every tenth document. The deleted ones are a twentieth and all belong to
        // u1, since a remainder of 1 by 20 is never a multiple of ten. Each value of N is shared
        // by ten documents.
        Object data{{"User_FK", n % 10 == 0 ? "u2" : "u1"},
                    {"IsDeleted", n % 20 == 1},
                    {"N", n % 300},
                    {"Tags", Array{"t" + std::to_string(n % 3)}}};
        if (n % 97 == 0) data.set("Refused", true);
        runtime::spawn(file->set("E", id, data, Write::replace), loop);
        runtime::spawn(alone->set("E", id, data, Write::replace), loop);
        // Rows of another collection under the same ids, placed between the others in the file but
        // absent from the store it is compared with.
        if (n % 5 == 0) runtime::spawn(file->set("Other", id, data, Write::replace), loop);
    }
    loop.runUntilIdle();
    // A document that can no longer be read is left out by every thread alike.
    runtime::runBlocking(loop, alone->remove("E", "17"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE documents SET data = x'01080301' WHERE id = '17'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    Array someValues;
    // The values 0, 31 and so on up to 279 are ten in number, as many as one such filter may hold.
    for (std::int64_t v = 0; v < 300; v += 31) someValues.emplace_back(v);
    const std::vector<std::pair<const char*, Query>> cases{
        {"one user's entries that are not deleted",
         Query{"E"}.whereEqual("User_FK", "u1").whereEqual("IsDeleted", false)},
        {"a flag most documents share", Query{"E"}.whereEqual("IsDeleted", false)},
        {"one of several values", Query{"E"}.whereIn("N", someValues)},
        {"nothing found", Query{"E"}.whereEqual("User_FK", "nobody")},
        {"the whole collection", Query{"E"}},
        {"a filter the index cannot answer", Query{"E"}.whereEqual("Tags", Array{"t1"})},
    };
    for (const auto& [name, q] : cases) {
        SCOPED_TRACE(name);
        // The store with a single connection provides the expected answer for each way of reading
        // the file.
        const QuerySnapshot expected = runtime::runBlocking(loop, alone->query(q));
        EXPECT_EQ(runtime::runBlocking(loop, file->query(q)), expected);
        // No document has the field "Missing", so both stores must agree on how an absent field is
        // reported.
        EXPECT_EQ(runtime::runBlocking(loop, file->queryFields(q, {"N", "Missing"})),
                  runtime::runBlocking(loop, alone->queryFields(q, {"N", "Missing"})));
        // A query returns the refused documents but a listener turns them away, so they are taken
        // out of the expected ids first.
        Ids kept;
        for (const DocumentSnapshot& d : expected.documents)
            if (!d.data->contains("Refused")) kept.push_back(d.id);
        // The listener is filled once in parts that are joined and once in a single builder; the
        // order and the documents must not differ.
        for (bool inParts : {true, false}) {
            auto listener = std::make_shared<RecordingListener>(inParts);
            auto registration = file->listenToResults(q, listener, {});
            loop.runUntilIdle();
            EXPECT_EQ(listener->deliveries, 1);
            EXPECT_EQ(listener->first, kept);
            EXPECT_EQ(listener->faults, Ids{});
            if (inParts) {
                EXPECT_GT(listener->parts, 1) << "a read this large is shared out";
            }
        }
    }
}

TEST_F(DocumentStoreTest, AListenerRemovedWhileItsFirstResultIsReadReceivesNothing) {
    for (int n = 0; n < 500; ++n) put("E", "d" + std::to_string(n), Object{{"U", "u1"}});
    auto listener = std::make_shared<RecordingListener>();
    std::vector<CloudError::Code> errors;
    auto registration = store->listenToResults(Query{"E"}.whereEqual("U", "u1"), listener,
                                               [&](const CloudError& e) { errors.push_back(e.code); });
    // Written without running the loop, so the first result is still on its way.
    runtime::spawn(store->set("E", "late", Object{{"U", "u1"}}, Write::replace), loop);  // a change on its way too
    // The loop has not run since the listener was registered, so both the first result and the
    // change from the write above are still undelivered.
    registration.remove();
    runtime::spawn(store->set("E", "later", Object{{"U", "u1"}}, Write::replace), loop);
    loop.runUntilIdle();
    EXPECT_EQ(listener->deliveries, 0);
    EXPECT_EQ(listener->changes, Ids{});
    // Removal is not an error, so the error callback stays silent too.
    EXPECT_TRUE(errors.empty());
}

TEST(ApplyOrder, MovesEachItemToItsPlace) {
    struct Case {
        const char* name;
        std::vector<std::size_t> order;
        std::vector<std::string> expected;
    };
    // The number at each place says which old item belongs there. With 2, 0, 1, 3 the first place
    // takes item 2, the second item 0 and the third item 1, so a, b, c, d becomes c, a, b, d.
    for (const Case& c : {
             Case{"already in order", {0, 1, 2, 3}, {"a", "b", "c", "d"}},
             Case{"reversed", {3, 2, 1, 0}, {"d", "c", "b", "a"}},
             Case{"one cycle through all", {1, 2, 3, 0}, {"b", "c", "d", "a"}},
             Case{"two cycles and a fixed item", {1, 0, 2, 3}, {"b", "a", "c", "d"}},
             Case{"cycle of three", {2, 0, 1, 3}, {"c", "a", "b", "d"}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> items{"a", "b", "c", "d"};
        applyOrder(items, c.order);
        EXPECT_EQ(items, c.expected);
    }
}

TEST_F(DocumentStoreTest, LongTextValuesAreFoundExactly) {
    const std::string text(500, 'a');
    put("JournalEntries", "e1", Object{{"Transcription", text}});
    // Differs from the first text only after 500 characters, so a comparison of the beginnings
    // alone would return both documents.
    put("JournalEntries", "e2", Object{{"Transcription", text + "b"}});
    EXPECT_EQ(query(Query{"JournalEntries"}.whereEqual("Transcription", text)), (Ids{"e1"}));
}

TEST_F(DocumentStoreTest, MalformedQueriesAreRefused) {
    const Array ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Array eleven{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten values are the most that is accepted; the table below starts with eleven.
    EXPECT_NO_THROW(query(Query{"C"}.whereIn("F", ten)));

    struct Case {
        const char* name;
        Query query;
    };
    // The case without an array builds its Filter by hand, since whereIn is called with an array
    // elsewhere. The remaining rows break the rules for field and collection names.
    for (const Case& c : {
             Case{"more than ten values", Query{"C"}.whereIn("F", eleven)},
             Case{"no values", Query{"C"}.whereIn("F", Array{})},
             Case{"in without an array", Query{"C", {Filter{"F", Filter::Op::in, Value(1)}}}},
             Case{"empty field", Query{"C"}.whereEqual("", 1)},
             Case{"empty collection", Query{""}},
             Case{"slash in collection", Query{"a/b"}},
         }) {
        SCOPED_TRACE(c.name);
        try {
            query(c.query);
            // Notes the failure without leaving the test, so the other rows are still tried.
            ADD_FAILURE() << "no error";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code, CloudError::Code::invalidArgument);
        }
    }
}

TEST_F(DocumentStoreTest, InvalidPathsAreRefusedAndNeverWritten) {
    struct Case {
        const char* collection;
        const char* id;
    };
    // Empty names, names with a slash, and the names "." and ".." are refused, whether they stand
    // for the collection or for the id.
    for (const Case& c : {Case{"C", ""}, Case{"C", "a/b"}, Case{"", "a"}, Case{"C/a", "b"}, Case{"C", ".."},
                          Case{"C", "."}, Case{"..", "a"}}) {
        SCOPED_TRACE(std::string(c.collection) + " | " + c.id);
        // Gives back unknown when nothing was thrown, a code that none of the checks below
        // accepts.
        auto code = [](auto&& f) {
            try {
                f();
            } catch (const CloudError& e) {
                return e.code;
            }
            return CloudError::Code::unknown;
        };
        EXPECT_EQ(code([&] { put(c.collection, c.id, Object{{"a", 1}}); }), CloudError::Code::invalidArgument);
        EXPECT_EQ(code([&] { put(c.collection, c.id, Object{{"a", 1}}, Write::merge); }),
                  CloudError::Code::invalidArgument);
        EXPECT_EQ(code([&] { get(c.collection, c.id); }), CloudError::Code::invalidArgument);
        EXPECT_EQ(code([&] { await(store->remove(c.collection, c.id)); }), CloudError::Code::invalidArgument);
    }
    // Several of the bad paths name the collection C, so a document written before the refusal
    // would turn up here.
    EXPECT_EQ(query(Query{"C"}), Ids{});
}

TEST_F(DocumentStoreTest, DocumentListenerSeesTheFirstStateThenEachChangeUntilRemoved) {
    // An entry without a value stands for a snapshot of a document that does not exist, which is
    // how the first state and the removal both appear.
    std::vector<std::optional<Object>> seen;
    auto registration = store->listen("EmotionsList", "Doc", [&](const DocumentSnapshot* s, const CloudError* e) {
        ASSERT_EQ(e, nullptr);
        seen.push_back(s->data);
    });
    EXPECT_TRUE(seen.empty()) << "delivered on the loop, not inside listen";
    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::optional<Object>>{std::nullopt}));

    // Delivery is posted, so the writer's own code runs on before any listener does.
    std::size_t countRightAfter = 0, count = 0;
    auto counting = store->listen("EmotionsList", "Doc", [&](const DocumentSnapshot*, const CloudError*) { ++count; });
    loop.runUntilIdle();
    runtime::runBlocking(loop, writeAndLook(store, Object{{"v", 1}}, &count, &countRightAfter));
    // The count stands at 1 from the first snapshot when the write completes. The snapshot for the
    // write comes afterwards and brings it to 2.
    EXPECT_EQ(countRightAfter, 1u);
    EXPECT_EQ(count, 2u);

    put("EmotionsList", "Doc", Object{{"v", 1}});  // no change, no snapshot
    put("EmotionsList", "Other", Object{{"v", 9}});
    put("EmotionsList", "Doc", Object{{"v", 2}}, Write::merge);
    await(store->remove("EmotionsList", "Doc"));
    // The four entries are the empty start, the first write, the merge and the removal. Neither
    // the repeated write nor the one to another document adds any.
    EXPECT_EQ(seen, (std::vector<std::optional<Object>>{std::nullopt, Object{{"v", 1}}, Object{{"v", 2}}, std::nullopt}));

    // A snapshot already posted when the listener is removed is dropped.
    runtime::spawn(store->set("EmotionsList", "Doc", Object{{"v", 3}}, Write::replace), loop);
    registration.remove();
    loop.runUntilIdle();
    EXPECT_EQ(seen.size(), 4u);
}

// Found by fuzzing: a write that turns 0.0 into -0.0 (equal as numbers, so the document stays in
// the result) still changes what is stored, and both kinds of listener hear it; a rewrite of the
// very same content stays silent.
TEST_F(DocumentStoreTest, ListenersHearAWriteOfMinusZeroOverZero) {
    put("C", "f", Object{{"y", 0.0}});
    std::optional<Object> document;
    std::optional<QuerySnapshot> result;
    int documentSnapshots = 0, resultSnapshots = 0;
    // Both kinds of listener watch the same document, one by its id and one through a filter on
    // the value 0.0, which minus zero equals as well.
    auto byId = store->listen("C", "f", [&](const DocumentSnapshot* s, const CloudError*) {
        document = s->data;
        ++documentSnapshots;
    });
    auto byQuery = store->listen(Query{"C"}.whereIn("y", Array{Value(0.0)}), [&](const QuerySnapshot* s, const CloudError*) {
        result = *s;
        ++resultSnapshots;
    });
    loop.runUntilIdle();
    put("C", "f", Object{{"y", -0.0}}, Write::merge);
    // The second, identical write changes nothing in what is stored, so the counts below stay at
    // two: the first state and one change.
    put("C", "f", Object{{"y", -0.0}}, Write::merge);
    loop.runUntilIdle();
    EXPECT_EQ(documentSnapshots, 2);
    EXPECT_EQ(resultSnapshots, 2);
    ASSERT_TRUE(document && result && result->documents.size() == 1u);
    // The sign has to be asked for directly, because 0.0 == -0.0 is true and a comparison would
    // accept the old value.
    EXPECT_TRUE(std::signbit(document->find("y")->asDouble()));
    EXPECT_TRUE(std::signbit(result->documents[0].data->find("y")->asDouble()));
}

TEST_F(DocumentStoreTest, QueryListenerFiresWhenDocumentsEnterChangeOrLeaveTheResult) {
    put("Model", "m1", Object{{"Type", "PHQ"}, {"V", 1}});
    put("Model", "m2", Object{{"Type", "GAD"}});
    // Ids and whole snapshots are kept side by side. The ids show who is in the result, but an
    // edit leaves them as they were, so it can be told only from the content.
    std::vector<Ids> seen;
    std::vector<QuerySnapshot> snapshots;
    auto registration =
        store->listen(Query{"Model"}.whereEqual("Type", "PHQ"), [&](const QuerySnapshot* s, const CloudError* e) {
            ASSERT_EQ(e, nullptr);
            seen.push_back(idsOf(*s));
            snapshots.push_back(*s);
        });
    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<Ids>{{"m1"}}));

    put("Model", "m0", Object{{"Type", "PHQ"}});                    // enters, in id order
    put("Model", "m1", Object{{"V", 2}}, Write::merge);             // changes
    put("Model", "m1", Object{{"V", 2}}, Write::merge);             // no change
    put("Model", "m2", Object{{"Type", "GAD"}, {"X", 1}});          // outside the result
    put("Other", "m3", Object{{"Type", "PHQ"}});                    // another collection
    put("Model", "m0", Object{{"Type", "GAD"}}, Write::merge);      // leaves by a field change
    await(store->remove("Model", "m1"));                            // leaves by removal
    await(store->remove("Model", "m2"));                            // was never in it
    // Eight writes give four further snapshots: m0 joins, m1 is edited, m0 leaves and m1 is
    // removed. The edit repeats the same ids, and the last snapshot is empty but still delivered.
    EXPECT_EQ(seen, (std::vector<Ids>{{"m1"}, {"m0", "m1"}, {"m0", "m1"}, {"m1"}, {}}));
    // The third snapshot follows the merge. In it m1 stands second, behind m0, and has kept its
    // Type beside the new V.
    EXPECT_EQ(snapshots[2].documents[1].data, (Object{{"Type", "PHQ"}, {"V", 2}}));

    registration.remove();
    put("Model", "m4", Object{{"Type", "PHQ"}});
    loop.runUntilIdle();
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(DocumentStoreTest, ListenersReportBadArgumentsAsErrorsOnTheLoop) {
    std::vector<CloudError::Code> errors;
    // On an error the callback gets no snapshot, so a listener has to check which of its two
    // pointers is set.
    auto onQuery = store->listen(Query{"C"}.whereIn("F", Array{}), [&](const QuerySnapshot* s, const CloudError* e) {
        EXPECT_EQ(s, nullptr);
        errors.push_back(e->code);
    });
    auto onDocument = store->listen("C", "a/b", [&](const DocumentSnapshot* s, const CloudError* e) {
        EXPECT_EQ(s, nullptr);
        errors.push_back(e->code);
    });
    EXPECT_TRUE(errors.empty());
    loop.runUntilIdle();
    // Both refusals come through the callbacks, one for the empty list of values and one for the
    // slash in the id.
    EXPECT_EQ(errors, (std::vector{CloudError::Code::invalidArgument, CloudError::Code::invalidArgument}));
}

TEST_F(DocumentStoreTest, DroppingTheRegistrationStopsTheListener) {
    int calls = 0;
    {
        // The registration ends with this scope, which must have the same effect as calling
        // remove().
        auto registration = store->listen("C", "d", [&](const DocumentSnapshot*, const CloudError*) { ++calls; });
        loop.runUntilIdle();
    }
    put("C", "d", Object{{"a", 1}});
    // The single call is the first snapshot; the write after the scope went unheard.
    EXPECT_EQ(calls, 1);
}

TEST(DocumentStoreFile, DocumentsAndTheirIndexSurviveReopening) {
    TempFolder folder;
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    const auto file = folder.path / "documents.sqlite";
    {
        // The scope lets go of the first store before the file is opened again, so the second one
        // has only the file to rely on.
        auto store = SqliteDocumentStore::open(loop, file);
        runtime::runBlocking(loop, store->set("Users", "k1", Object{{"UserID", "u1"}, {"Age", 30}}, Write::replace));
        runtime::runBlocking(loop, store->query(Query{"Users"}.whereEqual("UserID", "u1")));  // indexes UserID
        // Written after the query had UserID indexed, so the index must have taken in this
        // document at the time of the write for the last check to find it.
        runtime::runBlocking(loop, store->set("Users", "k2", Object{{"UserID", "u2"}}, Write::replace));
    }
    auto store = SqliteDocumentStore::open(loop, file);
    EXPECT_EQ(runtime::runBlocking(loop, store->get("Users", "k1")).data, (Object{{"UserID", "u1"}, {"Age", 30}}));
    EXPECT_EQ(idsOf(runtime::runBlocking(loop, store->query(Query{"Users"}.whereEqual("UserID", "u2")))), (Ids{"k2"}));
}

TEST(DocumentStoreFile, AnUnreadableDocumentFailsItsReadIsSkippedByQueriesAndRefusesMerges) {
    TempFolder folder;
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    const auto file = folder.path / "documents.sqlite";
    auto store = SqliteDocumentStore::open(loop, file);
    for (const char* id : {"a", "b", "c"})
        runtime::runBlocking(loop, store->set("JournalEntries", id, Object{{"User_FK", "u1"}}, Write::replace));

    // Goes around the store with a connection of its own and overwrites the content of b alone,
    // leaving the documents on either side of it intact.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE documents SET data = x'01080301' WHERE id = 'b'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // A task that ends well gives unknown, which cannot be mistaken for the dataLoss expected
    // below.
    auto codeOf = [&](Task<void> task) {
        try {
            runtime::runBlocking(loop, std::move(task));
        } catch (const CloudError& e) {
            return e.code;
        }
        return CloudError::Code::unknown;
    };
    // The store is a parameter and not a capture: captures live in the lambda object, while
    // parameters are copied into the coroutine's frame.
    auto read = [](std::shared_ptr<SqliteDocumentStore> s) -> Task<void> { co_await s->get("JournalEntries", "b"); };
    EXPECT_EQ(codeOf(read(store)), CloudError::Code::dataLoss);
    Query q = Query{"JournalEntries"}.whereEqual("User_FK", "u1");
    // One unreadable document does not fail a query. It is left out, whether the query filters or
    // takes the whole collection.
    EXPECT_EQ(idsOf(runtime::runBlocking(loop, store->query(q))), (Ids{"a", "c"}));
    EXPECT_EQ(idsOf(runtime::runBlocking(loop, store->query(Query{"JournalEntries"}))), (Ids{"a", "c"}));
    // A merge needs the stored content to build on, so it fails where a replacement, which needs
    // none, goes through.
    EXPECT_EQ(codeOf(store->set("JournalEntries", "b", Object{{"X", 1}}, Write::merge)), CloudError::Code::dataLoss);

    // Replacing the document repairs it.
    runtime::runBlocking(loop, store->set("JournalEntries", "b", Object{{"User_FK", "u1"}}, Write::replace));
    EXPECT_EQ(idsOf(runtime::runBlocking(loop, store->query(q))), (Ids{"a", "b", "c"}));
}

// A new file is set up off the loop: it exists once open returns, and a write, a read, a query
// and a listener asked for straight away wait for the set-up and see each other.
TEST(DocumentStoreFile, ANewFileServesWhatIsAskedOfItStraightAway) {
    TempFolder folder;
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    const auto file = folder.path / "documents.sqlite";
    {
        auto store = SqliteDocumentStore::open(loop, file);
        EXPECT_TRUE(std::filesystem::exists(file));
        Query q = Query{"Users"}.whereEqual("UserID", "u1");
        std::vector<Ids> heard;
        // Ignores errors and keeps the ids of each snapshot. Whether the listener hears an empty
        // result before the write is left open, so only the last entry is checked below.
        auto registration = store->listen(q, [&](const QuerySnapshot* snapshot, const CloudError*) {
            if (snapshot) heard.push_back(idsOf(*snapshot));
        });
        runtime::runBlocking(loop, store->set("Users", "k1", Object{{"UserID", "u1"}}, Write::replace));
        EXPECT_EQ(runtime::runBlocking(loop, store->get("Users", "k1")).data, (Object{{"UserID", "u1"}}));
        EXPECT_EQ(idsOf(runtime::runBlocking(loop, store->query(q))), (Ids{"k1"}));
        loop.runUntilIdle();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), (Ids{"k1"}));
    }
    // Opens the finished file again after the first store has gone, which shows that the early
    // write reached the disk.
    auto reopened = SqliteDocumentStore::open(loop, file);
    EXPECT_EQ(idsOf(runtime::runBlocking(loop, reopened->query(Query{"Users"}))), (Ids{"k1"}));
}

// A new file that cannot be set up (its journal's name is taken by a folder) opens, and whatever
// needs the file fails with a CloudError: a write, a query, a listener.
TEST(DocumentStoreFile, ANewFileThatCannotBeSetUpFailsWhatNeedsIt) {
    TempFolder folder;
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    const auto file = folder.path / "documents.sqlite";
    std::filesystem::create_directory(folder.path / "documents.sqlite-journal");
    // Opening does not throw here even though the set-up cannot succeed; the failure reaches
    // callers through the operations they ask for.
    auto store = SqliteDocumentStore::open(loop, file);
    EXPECT_THROW(runtime::runBlocking(loop, store->set("Users", "k1", Object{{"UserID", "u1"}}, Write::replace)),
                 CloudError);
    EXPECT_THROW(runtime::runBlocking(loop, store->query(Query{"Users"})), CloudError);
    int errors = 0;
    auto registration = store->listen(Query{"Users"}, [&](const QuerySnapshot*, const CloudError* error) {
        if (error) ++errors;
    });
    loop.runUntilIdle();
    // The listener is told once, not again for each attempt to use the file.
    EXPECT_EQ(errors, 1);
}

TEST(DocumentStoreFile, AFileThatIsNotADocumentStoreIsRefused) {
    TempFolder folder;
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    const auto file = folder.path / "documents.sqlite";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fputs("this is not a database, just some text that is long enough to look like a header", f);
        std::fclose(f);
    }
    // A file that already exists with foreign content is refused by open itself, unlike a new file
    // whose set-up fails, where the operations report it.
    EXPECT_THROW(SqliteDocumentStore::open(loop, file), CloudError);
}

TEST(DocumentId, IsTwentyLettersOrDigitsAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 20'000; ++i) {
        std::string id = generateDocumentId();
        ASSERT_EQ(id.size(), 20u);
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (char c : id) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
        seen.insert(std::move(id));
    }
    // A set drops duplicates, so its size equals the number of ids made only if no two were the
    // same.
    EXPECT_EQ(seen.size(), 20'000u);
}
