// Red-black tree whose nodes live in one growable array addressed by int32 or 16-bit indices; removed
// nodes go to a free list and are reused. Iteration is in order of the less-than.
#pragma once

#include <plinth0/logging.h>
#include <plinth0/utlmemory.h>
#include <plinth0/utltypename.h>

#include <algorithm>
#include <limits>
#include <type_traits>

// Searches, inserts and removes run on links between array indices, so a node keeps its index for
// as long as its element lives, even when the array is reallocated. An insert walks down by the
// less-than, takes a slot from the free list or the end of the used range, hangs it as a red leaf
// and then restores the colour rules. A removal relinks nodes around the slot without moving
// elements, then destroys the element and puts the slot on the free list. Lookups and the in-order
// walk depend on the same less-than that placed the elements.
template <class T, class I>
struct UtlRBTreeNode_t
{
	// Left child; a free node holds its own index here, which a live node cannot.
	I m_Left;
	// Right child; in a free node, the next free one.
	I m_Right;
	I m_Parent;
	I m_Tag; // colour
	// Raw bytes, so a slot can exist without a constructed T; the tree runs constructors and
	// destructors itself.
	alignas(T) unsigned char m_Data[sizeof(T)];

	T& Element() { return *std::launder(reinterpret_cast<T*>(m_Data)); }
	const T& Element() const { return *std::launder(reinterpret_cast<const T*>(m_Data)); }
};

// Less-than of the container family: a function pointer, or operator< when none is given.
template <class T>
class CUtlDefaultLess
{
public:
	using Func_t = bool (*)(const T&, const T&);
	CUtlDefaultLess(Func_t pfn = nullptr) : m_pfnLess(pfn) {}
	bool operator()(const T& a, const T& b) const
	{
		if (m_pfnLess)
			return m_pfnLess(a, b);
		// A type without operator< still compiles here and fails only when a comparison is made
		// with no function set.
		if constexpr (requires { a < b; })
			return a < b;
		else
		{
			Plat_FatalError("CUtlDefaultLess: no less-than function given\n");
		}
	}

private:
	Func_t m_pfnLess;
};

template <class T, class I = int, class L = CUtlDefaultLess<T>>
class CUtlRBTree
{
	static_assert(std::is_integral_v<I> && sizeof(I) <= 4);
	using Node_t = UtlRBTreeNode_t<T, I>;
	enum : int
	{
		RED = 0,
		BLACK = 1
	};

public:
	using ElemType_t = T;
	using IndexType_t = I;
	using LessFunc_t = L;
	// 32,767 nodes with 16-bit indices, 0x7FFFFFFF with 32-bit ones.
	static constexpr int kMaxNodes = static_cast<int>((std::make_unsigned_t<I>(1) << (sizeof(I) * 8 - 1)) - 1);

	explicit CUtlRBTree(L less = L()) : m_Less(less) {}
	// nGrowSize has no effect, since EnsureCapacity picks the growth steps; nInitSize reserves
	// nodes up front.
	CUtlRBTree(int nGrowSize, int nInitSize, L less = L()) : m_Less(less)
	{
		(void)nGrowSize;
		if (nInitSize > 0)
			EnsureCapacity(nInitSize);
	}
	CUtlRBTree(const CUtlRBTree& other) : m_Less(other.m_Less) { CopyFrom(other); }
	CUtlRBTree& operator=(const CUtlRBTree& other)
	{
		if (this != &other)
		{
			// Emptying first resets the used range, so the copies get fresh indices; the less-than
			// must be in place before CopyFrom, whose inserts compare with it.
			RemoveAll();
			m_Less = other.m_Less;
			CopyFrom(other);
		}
		return *this;
	}
	// Takes over the node array by swapping, so indices into the source hold for this tree, and
	// the source is left empty.
	CUtlRBTree(CUtlRBTree&& other) noexcept { Swap(other); }
	CUtlRBTree& operator=(CUtlRBTree&& other) noexcept
	{
		if (this != &other)
		{
			Purge();
			Swap(other);
		}
		return *this;
	}
	~CUtlRBTree() { Purge(); }

	static constexpr I InvalidIndex() { return static_cast<I>(-1); }
	// Does not reorder what is stored: set it while the tree is empty, or use one that gives the
	// same order, else searches take wrong turns.
	void SetLessFunc(L less) { m_Less = less; }
	const L& GetLessFunc() const { return m_Less; }

	int Count() const { return m_nElements; }
	// Free slots count here too, so a loop over this range must test each index with IsValidIndex.
	int MaxElement() const { return m_nUsed; } // indices in [0, MaxElement()) have been handed out
	int NumAllocated() const { return m_nAllocated; }
	I Root() const { return m_Root; }
	// Does no check of i. The reference lasts only until the array grows, as growth moves the
	// elements; the index survives.
	T& Element(I i) { return m_pNodes[Idx(i)].Element(); }
	const T& Element(I i) const { return m_pNodes[Idx(i)].Element(); }
	T& operator[](I i) { return Element(i); }
	const T& operator[](I i) const { return Element(i); }
	bool IsValidIndex(I i) const
	{
		return i != InvalidIndex() && Idx(i) < m_nUsed && m_pNodes[Idx(i)].m_Left != i;
	}
	// The three link getters pass InvalidIndex() through, which lets the walks and fixups ask for
	// relatives of absent nodes.
	I Parent(I i) const { return i == InvalidIndex() ? i : m_pNodes[Idx(i)].m_Parent; }
	I LeftChild(I i) const { return i == InvalidIndex() ? i : m_pNodes[Idx(i)].m_Left; }
	I RightChild(I i) const { return i == InvalidIndex() ? i : m_pNodes[Idx(i)].m_Right; }
	// An absent node counts as black, as the red-black rules require of empty leaves.
	bool IsRed(I i) const { return i != InvalidIndex() && m_pNodes[Idx(i)].m_Tag == RED; }

	// Room for n nodes in all; past the index limit the process ends naming this tree.
	void EnsureCapacity(int n)
	{
		if (n <= m_nAllocated)
			return;
		// The limit also keeps handed-out indices clear of InvalidIndex(): with 16 bits the
		// highest is 32,766.
		if (n > kMaxNodes)
		{
			const std::string name = UtlInstanceName<CUtlRBTree>("EnsureCapacity");
			Msg("%s allocation count overflow( %llu > %llu )\n", name.c_str(), static_cast<unsigned long long>(n),
				static_cast<unsigned long long>(kMaxNodes));
			Plat_FatalError("%s allocation count overflow", name.c_str());
		}
		int64 c = m_nAllocated;
		while (c < n)
		{
			// Doubling stops short of passing the limit. With 16-bit indices 8,192 grows to
			// 16,384, and the next step goes straight to 32,767.
			if (c >= kMaxNodes / 2)
			{
				c = kMaxNodes;
				break;
			}
			// The first allocation holds 4 nodes; a request for 10 on an empty tree goes 4, 8, 16.
			c = std::max<int64>(c * 2, 4);
		}
		Node_t* pNew = UtlElements::AllocRaw<Node_t>(c);
		// Slots keep their positions, so the links are copied unchanged. Free slots are copied
		// too, because the free list runs through them, but they have no element to move.
		for (int i = 0; i < m_nUsed; ++i)
		{
			Node_t& src = m_pNodes[i];
			Node_t& dst = pNew[i];
			dst.m_Left = src.m_Left;
			dst.m_Right = src.m_Right;
			dst.m_Parent = src.m_Parent;
			dst.m_Tag = src.m_Tag;
			if (src.m_Left != static_cast<I>(i)) // live: move the element over
			{
				::new (static_cast<void*>(dst.m_Data)) T(std::move(src.Element()));
				src.Element().~T();
			}
		}
		UtlElements::FreeRaw(m_pNodes);
		m_pNodes = pNew;
		m_nAllocated = static_cast<int>(c);
	}

	// Insertion. An equal element is reported and replaced; use the explicit forms to choose.
	I Insert(const T& v)
	{
		const I found = Find(v);
		if (found != InvalidIndex())
		{
			AssertMsg(false, "Found existing value when inserting into tree - replacing existing value with new value. "
							 "If this is intended behavior, use InsertOrReplace. If leaving existing values alone is "
							 "intended, use InsertIfNotFound. If duplicate entries are intended, use InsertWithDupes.");
			Element(found) = v;
			return found;
		}
		return InsertNew(v);
	}
	// The element is assigned in its slot, so the index stays the same and the links need no
	// change.
	I InsertOrReplace(const T& v)
	{
		const I found = Find(v);
		if (found != InvalidIndex())
		{
			Element(found) = v;
			return found;
		}
		return InsertNew(v);
	}
	// Index of the equal element already present (left as it is), else of the new one.
	I InsertIfNotFound(const T& v, bool* pbInserted = nullptr)
	{
		const I found = Find(v);
		if (pbInserted)
			*pbInserted = found == InvalidIndex();
		return found != InvalidIndex() ? found : InsertNew(v);
	}
	// Equal elements are kept, the new one after them.
	I InsertWithDupes(const T& v) { return InsertNew(v); }

	// Lookup: the index of an equal element (the first in order among duplicates), or InvalidIndex().
	I Find(const T& v) const
	{
		I cur = m_Root;
		I best = InvalidIndex();
		while (cur != InvalidIndex())
		{
			const T& e = Element(cur);
			if (m_Less(v, e))
				cur = LeftChild(cur);
			else if (m_Less(e, v))
				cur = RightChild(cur);
			else
			{
				// A match does not end the search: rotations can leave equal elements on either
				// side, so it goes on left for an earlier one.
				best = cur;
				cur = LeftChild(cur);
			}
		}
		return best;
	}
	// First element not less than v, or InvalidIndex().
	I FindLowerBound(const T& v) const
	{
		I cur = m_Root, best = InvalidIndex();
		while (cur != InvalidIndex())
		{
			if (m_Less(Element(cur), v))
				cur = RightChild(cur);
			else
			{
				best = cur;
				cur = LeftChild(cur);
			}
		}
		return best;
	}
	// First element greater than v, or InvalidIndex().
	I FindUpperBound(const T& v) const
	{
		I cur = m_Root, best = InvalidIndex();
		while (cur != InvalidIndex())
		{
			if (m_Less(v, Element(cur)))
			{
				best = cur;
				cur = LeftChild(cur);
			}
			else
				cur = RightChild(cur);
		}
		return best;
	}

	// Removal
	bool Remove(const T& v)
	{
		const I i = Find(v);
		if (i == InvalidIndex())
			return false;
		RemoveAt(i);
		return true;
	}
	// An index that is already free is ignored. Other elements keep their indices, but the links
	// of i are overwritten, so a loop that removes while walking must fetch NextInorder(i) first.
	void RemoveAt(I i)
	{
		if (!IsValidIndex(i))
			return;
		Unlink(i);
		Element(i).~T();
		Node_t& n = m_pNodes[Idx(i)];
		n.m_Left = i; // marks the node free
		n.m_Parent = InvalidIndex();
		n.m_Right = m_FirstFree;
		m_FirstFree = i;
		--m_nElements;
	}
	// Destroys every element and keeps the node array.
	void RemoveAll()
	{
		for (int i = 0; i < m_nUsed; ++i)
		{
			if (m_pNodes[i].m_Left != static_cast<I>(i))
				m_pNodes[i].Element().~T();
		}
		// Slots are handed out from 0 again, so the free list has to be dropped as well; otherwise
		// one slot could be given out twice.
		m_nUsed = 0;
		m_nElements = 0;
		m_Root = InvalidIndex();
		m_FirstFree = InvalidIndex();
	}
	void Purge()
	{
		RemoveAll();
		UtlElements::FreeRaw(m_pNodes);
		m_pNodes = nullptr;
		m_nAllocated = 0;
	}

	// In-order walk
	I FirstInorder() const { return m_Root == InvalidIndex() ? m_Root : Leftmost(m_Root); }
	I LastInorder() const { return m_Root == InvalidIndex() ? m_Root : Rightmost(m_Root); }
	// The successor is the leftmost node of the right subtree, or else the first ancestor reached
	// from its left side. The last element gives InvalidIndex().
	I NextInorder(I i) const
	{
		if (RightChild(i) != InvalidIndex())
			return Leftmost(RightChild(i));
		I p = Parent(i);
		while (p != InvalidIndex() && RightChild(p) == i)
		{
			i = p;
			p = Parent(p);
		}
		return p;
	}
	// Mirror of NextInorder: the rightmost node of the left subtree, or else the first ancestor
	// reached from its right side.
	I PrevInorder(I i) const
	{
		if (LeftChild(i) != InvalidIndex())
			return Rightmost(LeftChild(i));
		I p = Parent(i);
		while (p != InvalidIndex() && LeftChild(p) == i)
		{
			i = p;
			p = Parent(p);
		}
		return p;
	}

	// Checks the red-black rules, parent links, order and count; true when all hold.
	bool IsValid() const
	{
		if (m_Root == InvalidIndex())
			return m_nElements == 0;
		if (IsRed(m_Root) || Parent(m_Root) != InvalidIndex())
			return false;
		int nCount = 0;
		if (BlackHeight(m_Root, nCount) < 0 || nCount != m_nElements)
			return false;
		for (I i = FirstInorder(), j; i != InvalidIndex(); i = j)
		{
			j = NextInorder(i);
			// Only a successor that is less than its predecessor breaks the order; equal
			// neighbours are allowed.
			if (j != InvalidIndex() && m_Less(Element(j), Element(i)))
				return false;
		}
		return true;
	}

	void Swap(CUtlRBTree& other)
	{
		std::swap(m_pNodes, other.m_pNodes);
		std::swap(m_nAllocated, other.m_nAllocated);
		std::swap(m_nUsed, other.m_nUsed);
		std::swap(m_nElements, other.m_nElements);
		std::swap(m_Root, other.m_Root);
		std::swap(m_FirstFree, other.m_FirstFree);
		std::swap(m_Less, other.m_Less);
	}

private:
	// Goes through the unsigned type so that 16-bit indices never turn negative: InvalidIndex()
	// becomes 65,535 there, beyond the used range.
	static int Idx(I i) { return static_cast<int>(static_cast<std::make_unsigned_t<I>>(i)); }

	I Leftmost(I i) const
	{
		while (LeftChild(i) != InvalidIndex())
			i = LeftChild(i);
		return i;
	}
	I Rightmost(I i) const
	{
		while (RightChild(i) != InvalidIndex())
			i = RightChild(i);
		return i;
	}

	// Black nodes on each path down from i, counting the empty leaf as 1, so a lone black root
	// gives 2. Returns -1 for a wrong parent link, a red node with a red child or unequal sides,
	// and adds the visited nodes to nCount.
	int BlackHeight(I i, int& nCount) const
	{
		if (i == InvalidIndex())
			return 1;
		++nCount;
		const I l = LeftChild(i), r = RightChild(i);
		if ((l != InvalidIndex() && Parent(l) != i) || (r != InvalidIndex() && Parent(r) != i))
			return -1;
		if (IsRed(i) && (IsRed(l) || IsRed(r)))
			return -1;
		const int hl = BlackHeight(l, nCount);
		const int hr = BlackHeight(r, nCount);
		if (hl < 0 || hl != hr)
			return -1;
		return hl + (IsRed(i) ? 0 : 1);
	}

	// Reuses the most recently freed slot before extending the used range. It may reallocate the
	// array, so node and element references taken earlier must not be used afterwards. The element
	// is left unconstructed.
	I NewNode()
	{
		I i;
		if (m_FirstFree != InvalidIndex())
		{
			i = m_FirstFree;
			m_FirstFree = m_pNodes[Idx(i)].m_Right;
		}
		else
		{
			EnsureCapacity(m_nUsed + 1);
			i = static_cast<I>(m_nUsed++);
		}
		Node_t& n = m_pNodes[Idx(i)];
		// Clearing m_Left also removes the free mark.
		n.m_Left = n.m_Right = n.m_Parent = InvalidIndex();
		// A red node leaves the black count of each path unchanged, so the only rule it can break
		// is red under red.
		n.m_Tag = RED;
		return i;
	}

	// Expects this tree to be empty. Elements arrive in order and equal ones go after each other,
	// so duplicates keep their sequence, but they are numbered 0, 1, 2, ... and the source's
	// indices do not carry over.
	void CopyFrom(const CUtlRBTree& other)
	{
		for (I i = other.FirstInorder(); i != InvalidIndex(); i = other.NextInorder(i))
			InsertWithDupes(other.Element(i));
	}

	I InsertNew(const T& v)
	{
		// Search before allocating: v may live in this tree's array.
		I parent = InvalidIndex();
		bool bLeft = false;
		for (I cur = m_Root; cur != InvalidIndex();)
		{
			parent = cur;
			// Equal elements go right, which puts a new duplicate after the existing ones.
			bLeft = m_Less(v, Element(cur));
			cur = bLeft ? LeftChild(cur) : RightChild(cur);
		}
		// Copied before NewNode, because growth there would destroy and free the element v may
		// refer to.
		T copy(v);
		const I i = NewNode();
		::new (static_cast<void*>(m_pNodes[Idx(i)].m_Data)) T(std::move(copy));
		Node_t& n = m_pNodes[Idx(i)];
		n.m_Parent = parent;
		if (parent == InvalidIndex())
			m_Root = i;
		else if (bLeft)
			m_pNodes[Idx(parent)].m_Left = i;
		else
			m_pNodes[Idx(parent)].m_Right = i;
		++m_nElements;
		InsertFixup(i);
		return i;
	}

	void SetLeft(I p, I c) { m_pNodes[Idx(p)].m_Left = c; }
	void SetRight(I p, I c) { m_pNodes[Idx(p)].m_Right = c; }
	void SetParent(I c, I p)
	{
		if (c != InvalidIndex())
			m_pNodes[Idx(c)].m_Parent = p;
	}
	void SetColor(I i, int c)
	{
		if (i != InvalidIndex())
			m_pNodes[Idx(i)].m_Tag = static_cast<I>(c);
	}
	// Puts c where x hangs from its parent.
	void ReplaceChild(I x, I c)
	{
		const I p = Parent(x);
		if (p == InvalidIndex())
			m_Root = c;
		else if (LeftChild(p) == x)
			SetLeft(p, c);
		else
			SetRight(p, c);
		SetParent(c, p);
	}
	// x must have a right child, which takes its place while x becomes that child's left one.
	// ReplaceChild reads x's parent, so it has to run before SetParent(x, y).
	void RotateLeft(I x)
	{
		const I y = RightChild(x);
		SetRight(x, LeftChild(y));
		SetParent(LeftChild(y), x);
		ReplaceChild(x, y);
		SetLeft(y, x);
		SetParent(x, y);
	}
	void RotateRight(I x)
	{
		const I y = LeftChild(x);
		SetLeft(x, RightChild(y));
		SetParent(RightChild(y), x);
		ReplaceChild(x, y);
		SetRight(y, x);
		SetParent(x, y);
	}

	// Repairs a red node z under a red parent. A red parent is never the root, so the grandparent
	// exists.
	void InsertFixup(I z)
	{
		while (IsRed(Parent(z)))
		{
			I p = Parent(z);
			const I g = Parent(p);
			if (p == LeftChild(g))
			{
				const I u = RightChild(g);
				if (IsRed(u))
				{
					SetColor(p, BLACK);
					SetColor(u, BLACK);
					SetColor(g, RED);
					// With a red uncle, recolouring keeps the black counts but may put red g under
					// another red, so the check goes on two levels up.
					z = g;
					continue;
				}
				if (z == RightChild(p))
				{
					// z is an inner grandchild; this rotation turns it into the outer shape that
					// the single rotation of g can settle.
					z = p;
					RotateLeft(z);
					p = Parent(z);
				}
				SetColor(p, BLACK);
				SetColor(g, RED);
				RotateRight(g);
			}
			else
			{
				const I u = LeftChild(g);
				if (IsRed(u))
				{
					SetColor(p, BLACK);
					SetColor(u, BLACK);
					SetColor(g, RED);
					z = g;
					continue;
				}
				if (z == LeftChild(p))
				{
					z = p;
					RotateRight(z);
					p = Parent(z);
				}
				SetColor(p, BLACK);
				SetColor(g, RED);
				RotateLeft(g);
			}
		}
		// Covers the first node of a tree and a recolouring that reached the root.
		SetColor(m_Root, BLACK);
	}

	// Takes z out of the tree shape; its element stays in place.
	void Unlink(I z)
	{
		// x is the node that moves into the gap and may be InvalidIndex(), which stores no parent,
		// so its parent is tracked separately.
		I x, xParent;
		int removedColor = IsRed(z) ? RED : BLACK;
		if (LeftChild(z) == InvalidIndex())
		{
			x = RightChild(z);
			xParent = Parent(z);
			ReplaceChild(z, x);
		}
		else if (RightChild(z) == InvalidIndex())
		{
			x = LeftChild(z);
			xParent = Parent(z);
			ReplaceChild(z, x);
		}
		else
		{
			// With two children, the in-order successor y takes z's place by relinking. Its
			// element is not moved, so its index stays valid.
			const I y = Leftmost(RightChild(z));
			// y is recoloured as z below, so the colour that goes missing is the one y had in its
			// old place.
			removedColor = IsRed(y) ? RED : BLACK;
			x = RightChild(y);
			// When y is z's direct right child, x already hangs under it and moves up with it.
			if (Parent(y) == z)
				xParent = y;
			else
			{
				xParent = Parent(y);
				ReplaceChild(y, x);
				SetRight(y, RightChild(z));
				SetParent(RightChild(y), y);
			}
			ReplaceChild(z, y);
			SetLeft(y, LeftChild(z));
			SetParent(LeftChild(y), y);
			SetColor(y, IsRed(z) ? RED : BLACK);
		}
		if (removedColor == BLACK)
			RemoveFixup(x, xParent);
	}

	// The paths through x are one black node short. Each pass either settles this near xParent or
	// passes the shortage up; a red x, or the root, ends it by being painted black. The sibling w
	// exists, since its side has the greater black count.
	void RemoveFixup(I x, I xParent)
	{
		while (x != m_Root && !IsRed(x))
		{
			if (x == LeftChild(xParent))
			{
				I w = RightChild(xParent);
				// A red sibling is rotated up, so that x gets a black one and the cases below
				// apply.
				if (IsRed(w))
				{
					SetColor(w, BLACK);
					SetColor(xParent, RED);
					RotateLeft(xParent);
					w = RightChild(xParent);
				}
				if (!IsRed(LeftChild(w)) && !IsRed(RightChild(w)))
				{
					// Making w red takes one black from its side too, so the shortage now belongs
					// to the whole subtree of xParent.
					SetColor(w, RED);
					x = xParent;
					xParent = Parent(x);
				}
				else
				{
					// Only the child of w nearer to x is red; rotating it up puts a red child on
					// the far side, as the last rotation needs.
					if (!IsRed(RightChild(w)))
					{
						SetColor(LeftChild(w), BLACK);
						SetColor(w, RED);
						RotateRight(w);
						w = RightChild(xParent);
					}
					// w takes over the colour of xParent at the top, and xParent goes down black
					// on x's side, which supplies the missing black node.
					SetColor(w, IsRed(xParent) ? RED : BLACK);
					SetColor(xParent, BLACK);
					SetColor(RightChild(w), BLACK);
					RotateLeft(xParent);
					x = m_Root;
					break;
				}
			}
			else
			{
				I w = LeftChild(xParent);
				if (IsRed(w))
				{
					SetColor(w, BLACK);
					SetColor(xParent, RED);
					RotateRight(xParent);
					w = LeftChild(xParent);
				}
				if (!IsRed(RightChild(w)) && !IsRed(LeftChild(w)))
				{
					SetColor(w, RED);
					x = xParent;
					xParent = Parent(x);
				}
				else
				{
					if (!IsRed(LeftChild(w)))
					{
						SetColor(RightChild(w), BLACK);
						SetColor(w, RED);
						RotateLeft(w);
						w = LeftChild(xParent);
					}
					SetColor(w, IsRed(xParent) ? RED : BLACK);
					SetColor(xParent, BLACK);
					SetColor(LeftChild(w), BLACK);
					RotateRight(xParent);
					x = m_Root;
					break;
				}
			}
		}
		// Does nothing when x is InvalidIndex(), as after removing the last element.
		SetColor(x, BLACK);
	}

	Node_t* m_pNodes = nullptr;
	int m_nAllocated = 0;
	// Slots from here up to m_nAllocated have never been filled since the last RemoveAll, and
	// their links are not meaningful.
	int m_nUsed = 0;
	// Live elements only; m_nUsed minus this is the length of the free list.
	int m_nElements = 0;
	I m_Root = InvalidIndex();
	// Head of the free list, chained through m_Right.
	I m_FirstFree = InvalidIndex();
	L m_Less{};
};
