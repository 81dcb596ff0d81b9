// What the element framework requires of an operator: an object computing some attributes from others.
#pragma once

#include <plinth0/utlvector.h>

class CDmAttribute;

class IDmeOperator
{
public:
	virtual bool IsDirty() = 0;
	virtual void ClearDirty() = 0;
	virtual void Operate() = 0;
	virtual const char* GetOperatorName() const { return "Unknown"; }
	virtual void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) = 0;
	virtual void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) = 0;
	virtual void SetSortKey(int key) = 0;
	virtual int GetSortKey() const = 0;

protected:
	virtual ~IDmeOperator() = default;
};
