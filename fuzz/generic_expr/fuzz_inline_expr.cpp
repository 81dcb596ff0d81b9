// Any text through the inline calculator's tokenizer and evaluator.
#include <mathlib/inlineexpressioncalculator.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	CInlineExpressionCalculator calc;
	calc.SetVariable("x", 0.25f);
	// The low bit of the first byte sets the flag, and that byte is still part of the expression.
	calc.SetExpression(text.c_str(), size > 0 && (data[0] & 1));
	float value = 0;
	calc.Evaluate(&value);
	// The first evaluation had only x set; now each name the calculator lists gets 1 before the
	// second.
	for (int i = 0; i < calc.GetNameCount(); ++i)
		calc.SetVariable(calc.GetName(i), 1.0f);
	calc.Evaluate(&value);
	return 0;
}
