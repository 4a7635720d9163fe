/*
 * Exercises the counted handles, two exception classes and the console mutex. The handle tests
 * read the reference count while an object lives, and learn of its end through an outside counter
 * that its destructor increments, which stays readable after the object is gone.
 */
#include "utils/ConsoleLock.h"
#include "utils/Exception.h"
#include "utils/Lock.h"
#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include "utils/StringUtils.h"
#include "utils/ThreadSafeRefCounted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

struct Counted : public RefCounted
{
	// The counter belongs to the test and must outlive the last handle, because the destructor
	// writes through this pointer.
	explicit Counted(int* deletions_) : deletions(deletions_) {}
	virtual ~Counted() { ++*deletions; }
	int* deletions;
};

struct Derived : public Counted
{
	using Counted::Counted;
};

struct SharedCounted : public ThreadSafeRefCounted
{
};

} // namespace

TEST(Reference, SelfAssignmentKeepsObjectAlive)
{
	int deletions = 0;
	Reference<Counted> r(new Counted(&deletions));
	Counted* raw = r.getPointer();
	r = raw;
	// The sole handle is assigned its own object; releasing the old pointer before taking the new
	// one would drop the count from 1 to 0 and delete it.
	r = r;
	EXPECT_EQ(deletions, 0);
	EXPECT_EQ(r->getRefCount(), 1);
}

TEST(Reference, LastHandleDeletesExactlyOnce)
{
	int deletions = 0;
	{
		Reference<Counted> a(new Derived(&deletions));
		Reference<Counted> b = a;
		EXPECT_EQ(a->getRefCount(), 2);
		a.reset();
		EXPECT_TRUE(a.isNull());
		EXPECT_EQ(deletions, 0);
	}
	EXPECT_EQ(deletions, 1);

	Reference<Counted> null_ref;
	null_ref.reset();
	EXPECT_TRUE(null_ref.isNull());
}

TEST(Reference, ThreadSafeCountsFromManyThreads)
{
	Reference<SharedCounted> r(new SharedCounted());
	std::vector<std::thread> threads;
	for(int t = 0; t < 8; ++t)
		threads.emplace_back([&] {
			// Each copy adds one and drops one, so a lost update among the 80000 pairs would leave
			// a final count other than 1.
			for(int i = 0; i < 10000; ++i)
			{
				Reference<SharedCounted> copy = r;
			}
		});
	for(auto& t : threads)
		t.join();
	EXPECT_EQ(r->getRefCount(), 1);
}

TEST(Exceptions, ClassesDoNotCatchEachOther)
{
	bool caught_general = false, caught_string = false;
	try
	{
		try
		{
			// The inner handler is tried first, so a common base would set caught_general.
			throw StringUtilsExcep("x");
		}
		catch(Lumerin::Exception&)
		{
			caught_general = true;
		}
	}
	catch(StringUtilsExcep& e)
	{
		caught_string = true;
		EXPECT_EQ(e.what(), "x");
	}
	EXPECT_FALSE(caught_general);
	EXPECT_TRUE(caught_string);
}

TEST(Mutex, ConsoleLockIsReentrant)
{
	Lock outer(getConsoleMutex());
	Lock inner(getConsoleMutex());
	SUCCEED();
}
