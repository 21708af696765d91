/*
 * Joins numbered parameters: parameterList(3, 2) gives "?3, ?4", and a count of zero gives an
 * empty text.
 */
#include "index/MultiRowSQL.h"

std::string MultiRowSQL::parameterList(int first, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += "?" + std::to_string(first + static_cast<int>(i));
    }
    return text;
}
