#pragma once

#include <cstddef>
#include <functional>

/// Intrusive handle owning one count of a RefCounted or ThreadSafeRefCounted object (or null).
/// The object is deleted, through its own destructor, when the last handle releases it.
template <class T>
class Reference
{
public:
	Reference() : ob(nullptr) {}

	Reference(T* ob_) : ob(ob_)
	{
		if(ob)
			ob->incRefCount();
	}

	Reference(const Reference& other) : ob(other.ob)
	{
		if(ob)
			ob->incRefCount();
	}

	/// Conversion from a handle to a derived class.
	template <class S>
	Reference(const Reference<S>& other) : ob(other.getPointer())
	{
		if(ob)
			ob->incRefCount();
	}

	Reference(Reference&& other) noexcept : ob(other.ob) { other.ob = nullptr; }

	~Reference() { release(ob); }

	/// Takes the new count before releasing the old object, so assigning an object to its own handle is safe.
	Reference& operator=(T* new_ob)
	{
		if(new_ob)
			new_ob->incRefCount();
		T* old = ob;
		ob = new_ob;
		release(old);
		return *this;
	}

	Reference& operator=(const Reference& other) { return operator=(other.ob); }

	Reference& operator=(Reference&& other) noexcept
	{
		if(this != &other)
		{
			T* old = ob;
			ob = other.ob;
			other.ob = nullptr;
			release(old);
		}
		return *this;
	}

	/// Sets the handle to null, then releases the old object.
	void reset()
	{
		T* old = ob;
		ob = nullptr;
		release(old);
	}

	T& operator*() const { return *ob; }
	T* operator->() const { return ob; }
	T* getPointer() const { return ob; }
	bool isNull() const { return ob == nullptr; }
	bool nonNull() const { return ob != nullptr; }
	explicit operator bool() const { return ob != nullptr; }

	/// Static downcast; the caller knows the object's kind.
	template <class S>
	Reference<S> downcast() const { return Reference<S>(static_cast<S*>(ob)); }

	bool operator==(const Reference& other) const { return ob == other.ob; }
	bool operator!=(const Reference& other) const { return ob != other.ob; }
	bool operator<(const Reference& other) const { return ob < other.ob; }

private:
	static void release(T* p)
	{
		if(p && p->decRefCount() == 1)
			delete p;
	}

	T* ob;
};

namespace std
{
template <class T>
struct hash<Reference<T>>
{
	size_t operator()(const Reference<T>& r) const { return std::hash<T*>()(r.getPointer()); }
};
} // namespace std
