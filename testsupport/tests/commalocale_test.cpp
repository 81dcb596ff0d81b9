// The comma locale really switches how numbers are written, and the previous locale comes back.
#include <testsupport/commalocale.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

TEST(CommaLocale, NumbersAreWrittenWithACommaWhileItHoldsAndWithAPointAfter)
{
	const std::string before = std::setlocale(LC_NUMERIC, nullptr);
	char text[32];
	{
		testsupport::CScopedCommaLocale locale;
		ASSERT_TRUE(locale.IsActive()) << "neither an installed comma locale nor localedef";
		std::snprintf(text, sizeof(text), "%.1f", 0.5);
		EXPECT_STREQ(text, "0,5");
		locale.Restore();
		std::snprintf(text, sizeof(text), "%.1f", 0.5);
		EXPECT_STREQ(text, "0.5");
	}
	EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
}
