// Vector kept sorted on insert by a strict less-than.
#pragma once

#include <plinth0/utlvector.h>

#include <algorithm>
#include <functional>

template <class T, class Less = std::less<T>>
class CUtlSortVector : public CUtlVector<T>
{
	using Base_t = CUtlVector<T>;

public:
	CUtlSortVector() = default;
	explicit CUtlSortVector(Less less) : m_Less(less) {}

	// Inserts after any equal elements; returns the index.
	int Insert(const T& v)
	{
		const int i = static_cast<int>(std::upper_bound(this->begin(), this->end(), v, m_Less) - this->begin());
		return Base_t::InsertBefore(i, v);
	}
	// Returns the index of the existing equal element instead when there is one.
	int InsertIfNotFound(const T& v)
	{
		const int i = FindLessOrEqual(v);
		if (i >= 0 && !m_Less(this->Element(i), v))
			return i;
		return Base_t::InsertBefore(i + 1, v);
	}
	// Index of an element equal to v, or -1.
	int Find(const T& v) const
	{
		const auto it = std::lower_bound(this->begin(), this->end(), v, m_Less);
		if (it == this->end() || m_Less(v, *it))
			return -1;
		return static_cast<int>(it - this->begin());
	}
	// Index of the last element not greater than v, or -1.
	int FindLessOrEqual(const T& v) const
	{
		return static_cast<int>(std::upper_bound(this->begin(), this->end(), v, m_Less) - this->begin()) - 1;
	}
	// Index of the first element greater than v (Count() when none).
	int FindGreater(const T& v) const
	{
		return static_cast<int>(std::upper_bound(this->begin(), this->end(), v, m_Less) - this->begin());
	}
	bool FindAndRemove(const T& v)
	{
		const int i = Find(v);
		if (i < 0)
			return false;
		Base_t::Remove(i);
		return true;
	}
	// Reorders after elements were changed in place.
	void RedoSort() { std::stable_sort(this->begin(), this->end(), m_Less); }

	// Unsorted insertion would break the order.
	int AddToTail(const T&) = delete;
	int AddToHead(const T&) = delete;
	int InsertBefore(int, const T&) = delete;

private:
	Less m_Less{};
};
