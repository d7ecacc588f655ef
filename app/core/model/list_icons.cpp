/*
 * Holds the fixed table of list icons and finds entries by key. The table is built on first use as
 * a function-local static, so the references that both functions return stay valid for the rest of
 * the program. iconFor scans the table linearly and falls back to its first entry.
 */
#include "core/model/list_icons.h"

#include <algorithm>

namespace pw {

const std::vector<ListIcon>& listIcons()
{
    // Order matters here: the first entry is the fallback of iconFor. The keys are what list
    // content stores, so a list whose stored key is renamed here would show that first entry
    // instead.
    static const std::vector<ListIcon> icons{
        {"checklist", "checklist", "List", "Liste"},
        {"cart", "shopping_bag", "Shopping", "Einkauf"},
        {"work", "work", "Work", "Arbeit"},
        {"home", "home", "Home", "Zuhause"},
        {"trip", "flight", "Travel", "Reise"},
        {"heart", "favorite", "Heart", "Herz"},
        {"meals", "restaurant", "Meal plan", "Essensplan"},
        {"groceries", "shopping_cart", "Groceries", "Lebensmittel"},
        {"school", "school", "School", "Schule"},
        {"books", "menu_book", "Reading list", "Leseliste"},
        {"calendar", "event", "Appointments", "Termine"},
        {"health", "medical_services", "Health", "Gesundheit"},
        {"fitness", "fitness_center", "Workout", "Training"},
        {"pets", "pets", "Pets", "Haustiere"},
        {"garden", "yard", "Garden", "Garten"},
        {"repair", "handyman", "DIY", "Heimwerken"},
        {"budget", "account_balance_wallet", "Budget", "Budget"},
        {"gifts", "featured_seasonal_and_gifts", "Gifts", "Geschenke"},
        {"party", "celebration", "Celebration", "Feier"},
        {"packing", "luggage", "Packing list", "Packliste"},
        {"car", "directions_car", "Car", "Auto"},
        {"ideas", "lightbulb", "Ideas", "Ideen"},
    };
    return icons;
}

const ListIcon& iconFor(std::string_view key)
{
    const auto& icons = listIcons();
    const auto found = std::find_if(icons.begin(), icons.end(), [&](const ListIcon& i) { return key == i.key; });
    // An unknown key such as "rocket" yields the "checklist" entry; the table is never empty, so
    // front() is valid.
    return found == icons.end() ? icons.front() : *found;
}

} // namespace pw
