// The concrete attributes: CConcreteToolAttr<T, Owner, void> with its value, record or array face, and the
// get/set and get-for-modify forms that own their access object.
#pragma once

#include <keyvalues3/kv3transfercontext.h>
#include <toolattributes/concretetoolattr.h>

#include <memory>
#include <utility>

template <typename T, typename Owner, typename = void>
class CConcreteToolAttr;

// The rows of an enumeration edited by name as suggestions.
template <typename E>
void ToolAttrEnumSuggestions(CUtlVector<ToolAttrChoice_t<E>>* out)
{
	int count = 0;
	const ToolAttrEnumRow_t* rows = ToolAttrEnumDesc<E>::Rows(&count);
	out->SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		ToolAttrChoice_t<E>& choice = (*out)[i];
		choice.m_Value = E(rows[i].m_nValue);
		choice.m_sLabel = rows[i].m_pszLabel;
		choice.m_sDescription = rows[i].m_pszDescription;
		choice.m_nNumericValue = rows[i].m_nValue;
	}
}

// Typed value face ------------------------------------------------------------------------------------------------

template <typename T, typename Owner>
class CBaseConcreteToolAttrValue : public CBaseConcreteToolAttr<T, Owner>, public IToolAttr_TypedValue<T>
{
	using Base_t = CBaseConcreteToolAttr<T, Owner>;

public:
	using Base_t::Base_t;

	IToolAttr_Value* AsValue() override { return this; }

	// A plain value has no parts; only the owner's default hooks make the answer depend on more than the value.
	bool IsDefaultFromValueAlone() const override
	{
		return this->m_bIgnoreDefault || (!this->m_pfnIsValueDefault && !this->m_pfnGetDefaultValue);
	}

	bool SetValue(const HToolAttrTableInstance& instance, const T& value, uint32 flags) override
	{
		if (!this->m_pAccess->CanWrite())
			return false;
		T* target = this->m_pAccess->BeginModify(instance, this, flags);
		if (!target)
			return false;
		ToolAttrCopyValue<T>(target, value);
		this->m_pAccess->EndModify(instance, this, flags);
		return true;
	}

	void GetValue(const HToolAttrTableInstance& instance, T* out) override
	{
		ToolAttrCopyValue<T>(out, this->m_pAccess->GetValue(instance));
	}

	// A text that does not parse writes the parser's default and notifies like any write.
	bool SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags) override
	{
		T value{};
		ToolAttrParseValue(text ? text : "", &value);
		return SetValue(instance, value, flags);
	}

	void GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out) override
	{
		// A getter's text goes straight into out, without a copy of its own on the way.
		const char* text = nullptr;
		if (CBaseConcreteToolAttrValue::PeekValueText(instance, &text))
		{
			out->Set(text);
			return;
		}
		ToolAttrFormatValue(this->m_pAccess->GetValue(instance), out);
	}

	bool PeekValueText(const HToolAttrTableInstance& instance, const char** out) override
	{
		if constexpr (std::is_same_v<T, CUtlString>)
			return this->m_pAccess->ReadText(instance, out);
		else
			return false;
	}

	bool GetValueSuggestions(const HToolAttrTableInstance& instance, CUtlVector<ToolAttrChoice_t<T>>* out) override
	{
		const bool appended = this->m_Choices.Count() > 0;
		for (const ToolAttrChoice_t<T>& choice : this->m_Choices)
			out->AddToTail(choice);
		if (this->m_pfnGetChoices)
		{
			if (Owner* owner = this->ResolveOwner(instance))
			{
				this->m_pfnGetChoices(owner, out);
				return true;
			}
		}
		if (appended)
			return true;
		if (this->m_pfnGetChoicesStatic)
		{
			this->m_pfnGetChoicesStatic(out);
			return true;
		}
		return false;
	}

	bool GetGenericChoices(void* context, const HToolAttrTableInstance& instance,
		CUtlVector<ToolAttrGenericChoice_t>* out) override
	{
		if (this->m_pfnGetLeafChoices)
		{
			this->m_pfnGetLeafChoices(context, instance, this, out);
			return true;
		}
		CUtlVector<ToolAttrChoice_t<T>> typed;
		if (!GetValueSuggestions(instance, &typed))
			return false;
		out->SetCount(typed.Count());
		for (int i = 0; i < typed.Count(); ++i)
		{
			ToolAttrGenericChoice_t& entry = (*out)[i];
			ToolAttrFormatValue(typed[i].m_Value, &entry.m_sValue);
			entry.m_sLabel = typed[i].m_sLabel;
			entry.m_sAuxText = typed[i].m_sAuxText;
			entry.m_sDescription = typed[i].m_sDescription;
			entry.m_nNumericValue = typed[i].m_nNumericValue;
			entry.m_nAux0 = typed[i].m_nAux0;
			entry.m_nAux1 = typed[i].m_nAux1;
		}
		return true;
	}

	const ToolAttrRange_t<int32>* GetIntRange() override
	{
		if constexpr (std::is_same_v<T, int32> || std::is_same_v<T, uint8> || ToolAttrEnumByNumber<T>)
			return &this->m_IntRange;
		else
			return nullptr;
	}

	const ToolAttrRange_t<float32>* GetFloatRange() override
	{
		if constexpr (std::is_same_v<T, float32>)
			return &this->m_FloatRange;
		else
			return nullptr;
	}
};

// Record face -----------------------------------------------------------------------------------------------------

// A record with its own table: edits through the sub-instance notify the owner's root, keyed by the record.
template <typename T, typename Owner>
class CToolAttrRecordFace : public CBaseConcreteToolAttr<T, Owner>, public IToolAttr_Table
{
	using Base_t = CBaseConcreteToolAttr<T, Owner>;

public:
	explicit CToolAttrRecordFace(IToolAttrConcreteDataAccess<T>* access)
		: Base_t(access), m_nRecordToken(ToolAttrTypeToken(T::ToolAttrTypeName()))
	{
	}

	HToolAttrTableInstance GetSubTableInstance(const HToolAttrTableInstance& instance) override
	{
		// An element past the end of this owner's array has no record, and the zero record that stands in for it
		// must not be edited.
		if (!this->m_pAccess->CanRead() || !this->m_pAccess->HasValue(instance))
			return {};
		const T& record = this->m_pAccess->GetValue(instance);
		HToolAttrTableInstance sub;
		sub.m_pNotifyRoot = instance.m_pNotifyRoot;
		sub.m_pszTypeName = T::ToolAttrTypeName();
		sub.m_nTypeToken = m_nRecordToken;
		sub.m_pObject = const_cast<T*>(&record);
		sub.m_pTable = this;
		return sub;
	}

	void GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override
	{
		if (instance.m_nTypeToken == m_nRecordToken)
			T::GetAttributeTable(out);
	}

	HToolAttrTableInstance ResolveInstance(const HToolAttrTableInstance& instance) override
	{
		if (instance.m_nTypeToken != m_nRecordToken)
			return {};
		HToolAttrTableInstance resolved = instance;
		resolved.m_pTable = CDefaultToolAttrTableForStruct<T>::Get();
		return resolved;
	}

private:
	uint32 m_nRecordToken;
};

// Array faces -----------------------------------------------------------------------------------------------------

template <typename TArray>
int32 ToolAttrArrayCount(const TArray& array)
{
	if constexpr (std::is_array_v<TArray>)
		return int32(std::extent_v<TArray>);
	else
		return array.Count();
}

// One element of the array of an array attribute. Element edits are keyed by the element attribute at both levels,
// so they notify once, naming the element attribute. An index outside the current elements reads the zero value
// and opens nothing.
template <typename TArray, typename E>
class CArrayElementAccess final : public IToolAttrConcreteDataAccess<E>
{
public:
	CArrayElementAccess(IToolAttrConcreteDataAccess<TArray>* arrayAccess, int32 index)
		: m_pArrayAccess(arrayAccess), m_nIndex(index)
	{
	}

	ToolAttrGet_t<E> GetValue(const HToolAttrTableInstance& instance) override
	{
		const TArray& array = m_pArrayAccess->GetValue(instance);
		if (m_nIndex < 0 || m_nIndex >= ToolAttrArrayCount(array))
			return ToolAttrZeroValue<E>();
		return array[m_nIndex];
	}
	bool CanRead() const override { return m_pArrayAccess->CanRead(); }
	bool CanWrite() const override { return m_pArrayAccess->CanWrite(); }
	bool HasValue(const HToolAttrTableInstance& instance) override
	{
		return m_pArrayAccess->HasValue(instance) && m_nIndex >= 0 &&
			m_nIndex < ToolAttrArrayCount(m_pArrayAccess->GetValue(instance));
	}

	E* BeginModify(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, uint32 flags) override
	{
		if (m_nIndex < 0 || m_nIndex >= ToolAttrArrayCount(m_pArrayAccess->GetValue(instance)))
			return nullptr;
		instance.BeginValueChange(attribute, flags);
		TArray* array = m_pArrayAccess->BeginModify(instance, attribute, flags);
		if (!array)
		{
			instance.EndValueChange(attribute, flags);
			return nullptr;
		}
		return &(*array)[m_nIndex];
	}

	void EndModify(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, uint32 flags) override
	{
		m_pArrayAccess->EndModify(instance, attribute, flags);
		instance.EndValueChange(attribute, flags);
	}

	IToolAttrConcreteDataAccess<TArray>* m_pArrayAccess;
	int32 m_nIndex;
};

// Element attributes, made on first use per index and kept; attribute i serves element i of every owner's array.
// Indexes are checked: an element index outside the elements, an insertion outside 0 .. count, a removal with
// count < 1 or reaching past the end, and a swap outside the elements change nothing and answer null or false.
template <typename TArray, typename Owner>
class CToolAttrArrayFaceBase : public CBaseConcreteToolAttr<TArray, Owner>, public IToolAttr_Array
{
	using Base_t = CBaseConcreteToolAttr<TArray, Owner>;

public:
	using Element_t = ToolAttrChoiceValue_t<TArray>;
	using ElementAttr_t = CConcreteToolAttr<Element_t, Owner, void>;
	using ElementAccess_t = CArrayElementAccess<TArray, Element_t>;

	using Base_t::Base_t;
	~CToolAttrArrayFaceBase() override
	{
		for (IBaseToolAttr* element : m_ElementAttributes)
			delete element;
		for (ElementAccess_t* access : m_ElementAccesses)
			delete access;
	}

	IToolAttr_Array* AsArray() override { return this; }

	int32 GetCount(const HToolAttrTableInstance& instance) override
	{
		return ToolAttrArrayCount(this->m_pAccess->GetValue(instance));
	}

	IBaseToolAttr* GetElementAttribute(const HToolAttrTableInstance& instance, int32 index) override
	{
		if (index < 0 || index >= GetCount(instance))
			return nullptr;
		while (index >= m_ElementAttributes.Count())
		{
			ElementAccess_t* access = new ElementAccess_t(this->m_pAccess, m_ElementAttributes.Count());
			m_ElementAccesses.AddToTail(access);
			ElementAttr_t* element = new ElementAttr_t(access);
			CopyPropertiesToElement(element);
			m_ElementAttributes.AddToTail(element);
		}
		return m_ElementAttributes[index];
	}

	bool GetElementChoices(const HToolAttrTableInstance& instance, CUtlVector<ToolAttrGenericChoice_t>* out) override
	{
		CUtlVector<ToolAttrChoice_t<Element_t>> choices;
		choices = this->m_Choices;
		Owner* owner = this->ResolveOwner(instance);
		if (this->m_pfnGetChoices && owner)
			this->m_pfnGetChoices(owner, &choices);
		else if (this->m_Choices.Count() == 0)
		{
			if (!this->m_pfnGetChoicesStatic)
				return false;
			this->m_pfnGetChoicesStatic(&choices);
		}
		out->SetCount(choices.Count());
		for (int i = 0; i < choices.Count(); ++i)
		{
			ToolAttrGenericChoice_t& entry = (*out)[i];
			entry = ToolAttrGenericChoice_t();
			if constexpr (ToolAttrHasTextForm<Element_t>)
				ToolAttrFormatValue(choices[i].m_Value, &entry.m_sValue);
			entry.m_sLabel = choices[i].m_sLabel;
			entry.m_sDescription = choices[i].m_sDescription;
			entry.m_nNumericValue = choices[i].m_nNumericValue;
		}
		return true;
	}

	const void* GetElementRange() override
	{
		if (this->m_nEditorKind != TOOLATTR_EDITOR_RANGE)
			return nullptr;
		if constexpr (std::is_same_v<Element_t, float32>)
			return &this->m_FloatRange;
		else
			return &this->m_IntRange;
	}

	CUtlVector<IBaseToolAttr*> m_ElementAttributes;
	CUtlVector<ElementAccess_t*> m_ElementAccesses;

private:
	void CopyPropertiesToElement(ElementAttr_t* element)
	{
		element->m_Name = this->m_Name;
		element->m_OwnerClassName = this->m_OwnerClassName;
		element->m_nEditorKind = this->m_nEditorKind;
		element->m_EditorParam = this->m_EditorParam;
		const char* editor = this->GetEditorWidget();
		if (editor[0])
			element->AppendMetadataValue("editor", editor);
		if constexpr (std::is_same_v<typename ElementAttr_t::Choices_t, typename Base_t::Choices_t>)
		{
			if (this->m_pfnGetChoices)
				element->m_pfnGetChoices = this->m_pfnGetChoices;
			if (this->m_pfnGetChoicesStatic)
				element->m_pfnGetChoicesStatic = this->m_pfnGetChoicesStatic;
		}
		element->m_pfnGetCustomCommands = this->m_pfnGetCustomCommands;
		element->m_pfnGetLeafChoices = this->m_pfnGetLeafChoices;
	}
};

template <typename TArray, typename Owner>
class CToolAttrArrayFace;

// A growable array.
template <typename E, typename Owner>
class CToolAttrArrayFace<CUtlVector<E>, Owner> : public CToolAttrArrayFaceBase<CUtlVector<E>, Owner>
{
	using Base_t = CToolAttrArrayFaceBase<CUtlVector<E>, Owner>;
	using Vector_t = CUtlVector<E>;

public:
	using Base_t::Base_t;

	IBaseToolAttr* InsertElement(const HToolAttrTableInstance& instance, int32 index) override
	{
		Vector_t* array = this->m_pAccess->BeginModify(instance, this, 0);
		if (!array)
			return nullptr;
		const bool valid = index >= 0 && index <= array->Count();
		if (valid)
		{
			if (m_pfnCreateElement)
			{
				E value{};
				m_pfnCreateElement(this->ResolveOwner(instance), KV3SharedNullValue(), &value);
				array->InsertBefore(index, std::move(value));
			}
			else
				array->InsertBefore(index);
		}
		this->m_pAccess->EndModify(instance, this, 0);
		return valid ? this->GetElementAttribute(instance, index) : nullptr;
	}

	IBaseToolAttr* InsertElementFromParams(const HToolAttrTableInstance& instance, int32 index,
		const KeyValues3* params) override
	{
		if (!m_pfnCreateElement && !m_pfnCreateElementStatic)
			return nullptr;
		Vector_t* array = this->m_pAccess->BeginModify(instance, this, 0);
		if (!array)
			return nullptr;
		const KeyValues3& given = params ? *params : KV3SharedNullValue();
		const bool valid = index >= 0 && index <= array->Count();
		if (valid)
		{
			Owner* owner = this->ResolveOwner(instance);
			E value{};
			if (m_pfnCreateElement)
				m_pfnCreateElement(owner, given, &value);
			else
				m_pfnCreateElementStatic(given, owner, &value);
			array->InsertBefore(index, std::move(value));
		}
		this->m_pAccess->EndModify(instance, this, 0);
		return valid ? this->GetElementAttribute(instance, index) : nullptr;
	}

	// Never reaches the vector's removal with an index or count outside the elements.
	bool RemoveElements(const HToolAttrTableInstance& instance, int32 index, int32 count) override
	{
		Vector_t* array = this->m_pAccess->BeginModify(instance, this, 0);
		if (!array)
			return false;
		const bool valid = count >= 1 && index >= 0 && index <= array->Count() - count;
		if (valid)
			array->RemoveMultiple(index, count);
		this->m_pAccess->EndModify(instance, this, 0);
		return valid;
	}

	bool SwapElements(const HToolAttrTableInstance& instance, int32 indexA, int32 indexB) override
	{
		Vector_t* array = this->m_pAccess->BeginModify(instance, this, 0);
		if (!array)
			return false;
		const bool valid = indexA >= 0 && indexA < array->Count() && indexB >= 0 && indexB < array->Count();
		if (valid && indexA != indexB)
			std::swap((*array)[indexA], (*array)[indexB]);
		this->m_pAccess->EndModify(instance, this, 0);
		return valid;
	}

	bool IsResizable() override { return m_bResizable; }

	bool GetNewElementParams(const HToolAttrTableInstance& instance, KeyValues3* out) override
	{
		if (m_pfnGetNewElementParams)
		{
			Owner* owner = this->ResolveOwner(instance);
			if (!owner)
				return false;
			m_pfnGetNewElementParams(owner, out);
			return true;
		}
		if (m_pfnGetNewElementParamsStatic)
		{
			m_pfnGetNewElementParamsStatic(out);
			return true;
		}
		return false;
	}

	int32 GetElementCreationMode() override
	{
		if (m_pfnCreateElement)
			return m_pfnGetNewElementParams ? 2 : 1;
		if (m_pfnCreateElementStatic)
			return m_pfnGetNewElementParamsStatic ? 2 : 1;
		return 0;
	}

	void (*m_pfnGetNewElementParams)(Owner*, KeyValues3* out) = nullptr;
	void (*m_pfnCreateElement)(Owner*, const KeyValues3& params, E* out) = nullptr;
	void (*m_pfnGetNewElementParamsStatic)(KeyValues3* out) = nullptr;
	void (*m_pfnCreateElementStatic)(const KeyValues3& params, Owner* owner, E* out) = nullptr;
	bool m_bResizable = true;
};

// A fixed array: always its extent, no insertion or removal.
template <typename E, size_t N, typename Owner>
class CToolAttrArrayFace<E[N], Owner> : public CToolAttrArrayFaceBase<E[N], Owner>
{
	using Base_t = CToolAttrArrayFaceBase<E[N], Owner>;

public:
	using Base_t::Base_t;

	IBaseToolAttr* InsertElement(const HToolAttrTableInstance&, int32) override { return nullptr; }
	IBaseToolAttr* InsertElementFromParams(const HToolAttrTableInstance&, int32, const KeyValues3*) override
	{
		return nullptr;
	}
	bool RemoveElements(const HToolAttrTableInstance&, int32, int32) override { return false; }
	bool SwapElements(const HToolAttrTableInstance& instance, int32 indexA, int32 indexB) override
	{
		E(*array)[N] = this->m_pAccess->BeginModify(instance, this, 0);
		if (!array)
			return false;
		const bool valid = indexA >= 0 && size_t(indexA) < N && indexB >= 0 && size_t(indexB) < N;
		if (valid && indexA != indexB)
			std::swap((*array)[indexA], (*array)[indexB]);
		this->m_pAccess->EndModify(instance, this, 0);
		return valid;
	}
	bool IsResizable() override { return false; }
	const void* GetElementRange() override { return nullptr; }
	bool GetNewElementParams(const HToolAttrTableInstance&, KeyValues3*) override { return false; }
	int32 GetElementCreationMode() override { return 0; }
};

// The attribute ------------------------------------------------------------------------------------------------------

template <typename T, typename Owner>
using ToolAttrFaceFor_t = std::conditional_t<ToolAttrIsVector<T>::value || std::is_array_v<T>,
	CToolAttrArrayFace<T, Owner>,
	std::conditional_t<ToolAttrRecord<T>, CToolAttrRecordFace<T, Owner>, CBaseConcreteToolAttrValue<T, Owner>>>;

// Over any access object; used directly for the elements of arrays.
template <typename T, typename Owner>
class CConcreteToolAttr<T, Owner, void> : public ToolAttrFaceFor_t<T, Owner>
{
	using Base_t = ToolAttrFaceFor_t<T, Owner>;

public:
	explicit CConcreteToolAttr(IToolAttrConcreteDataAccess<T>* access) : Base_t(access)
	{
		using Choice_t = ToolAttrChoiceValue_t<T>;
		if constexpr (ToolAttrEnumByName<Choice_t>)
		{
			if (this->m_nEditorKind == TOOLATTR_EDITOR_DEFAULT || this->m_nEditorKind == TOOLATTR_EDITOR_CHOICES)
			{
				this->m_pfnGetChoicesStatic = &ToolAttrEnumSuggestions<Choice_t>;
				this->m_nEditorKind = TOOLATTR_EDITOR_CHOICES;
			}
		}
	}
};

// Reads and writes through getter and setter functions of the owner.
template <typename T, typename Owner>
class CConcreteToolAttrGetSet final : public CConcreteToolAttr<T, Owner, void>
{
public:
	using Access_t = CToolAttrGetSetAccess<T, Owner>;

	CConcreteToolAttrGetSet(const char* name, typename Access_t::Getter_t getter, typename Access_t::Setter_t setter)
		: CConcreteToolAttr<T, Owner, void>(new Access_t(getter, setter))
	{
		m_pOwnedAccess.reset(static_cast<Access_t*>(this->m_pAccess));
		this->SetName(name);
	}

	Access_t* GetAccess() { return m_pOwnedAccess.get(); }

private:
	std::unique_ptr<Access_t> m_pOwnedAccess;
};

// Reads through a getter and writes in place through a reference into the owner.
template <typename T, typename Owner>
class CConcreteToolAttrGetForModify final : public CConcreteToolAttr<T, Owner, void>
{
public:
	using Access_t = CToolAttrGetForModifyAccess<T, Owner>;

	CConcreteToolAttrGetForModify(const char* name, typename Access_t::Getter_t getter,
		typename Access_t::Modify_t getForModify, typename Access_t::OnModified_t onModified = nullptr)
		: CConcreteToolAttr<T, Owner, void>(new Access_t(getter, getForModify, onModified))
	{
		m_pOwnedAccess.reset(static_cast<Access_t*>(this->m_pAccess));
		this->SetName(name);
	}

	Access_t* GetAccess() { return m_pOwnedAccess.get(); }

private:
	std::unique_ptr<Access_t> m_pOwnedAccess;
};
