// Input shapes as an evaluation sees them: named objects handed in by the caller (a path, for example).
#pragma once

class CPathCurve;

class ISmartPropShape
{
public:
	virtual ~ISmartPropShape() = default;
	// Null for a path shape (which is then an ISmartPropShapePath); other kinds answer with themselves.
	virtual const void* GetNonPathShape() const = 0;
};

class ISmartPropShapePath : public ISmartPropShape
{
public:
	const void* GetNonPathShape() const override { return nullptr; }
	virtual const CPathCurve& GetPathData() const = 0;
};
