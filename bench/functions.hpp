// The exports the benchmarks time, expanded from the library's list of functions: each
// is called on a BondInput or an OptionInput, its parameters taken from the input's
// fields by name. The fields are chosen at compile time, so a call costs what a
// hand-written call through a function pointer costs.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "frame/function_table.hpp"
#include "inputs.hpp"

namespace talpiren::bench {

// The input fields a parameter can be taken from.
enum class Field {
    kurs_aibd, kurs_moos, kupon, laufzeit, rueckzahlung, rendite, steuersatz,
    spot, strike, expiry, rate, volatility, call_price, put_price, dividend, dividend_time,
    none
};

namespace functions_detail {

constexpr bool same(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool starts_with(const char* text, const char* prefix) {
    while (*prefix != 0 && *text == *prefix) {
        ++text;
        ++prefix;
    }
    return *prefix == 0;
}

// The field parameter of function is taken from: the price of a bond is the one the
// function's own convention gives at the drawn yield, the price of an option the
// library's value of a call or of a put, as the function's name says.
constexpr Field field_of(const char* function, const char* parameter) {
    if (same(parameter, "kurs")) {
        return starts_with(function, "MOOS") ? Field::kurs_moos : Field::kurs_aibd;
    }
    if (same(parameter, "option_price")) {
        return starts_with(function, "IMPLVOLAPUT") ? Field::put_price : Field::call_price;
    }
    const std::pair<const char*, Field> names[] = {
        {"kupon", Field::kupon},     {"laufzeit", Field::laufzeit},
        {"rueckzahlung", Field::rueckzahlung}, {"rendite", Field::rendite},
        {"steuersatz", Field::steuersatz}, {"spot", Field::spot},
        {"strike", Field::strike},   {"expiry", Field::expiry},
        {"rate", Field::rate},       {"volatility", Field::volatility},
        {"dividend", Field::dividend}, {"dividend_time", Field::dividend_time}};
    for (const auto& n : names) {
        if (same(parameter, n.first)) {
            return n.second;
        }
    }
    return Field::none;
}

template <Field F>
double value(const BondInput& b) {
    if constexpr (F == Field::kurs_aibd) return b.kurs_aibd;
    else if constexpr (F == Field::kurs_moos) return b.kurs_moos;
    else if constexpr (F == Field::kupon) return b.kupon;
    else if constexpr (F == Field::laufzeit) return b.laufzeit;
    else if constexpr (F == Field::rueckzahlung) return b.rueckzahlung;
    else if constexpr (F == Field::rendite) return b.rendite;
    else if constexpr (F == Field::steuersatz) return b.steuersatz;
    else static_assert(F == Field::kupon, "a bond input has no such field");
}

template <Field F>
double value(const OptionInput& o) {
    if constexpr (F == Field::spot) return o.spot;
    else if constexpr (F == Field::strike) return o.strike;
    else if constexpr (F == Field::expiry) return o.expiry;
    else if constexpr (F == Field::rate) return o.rate;
    else if constexpr (F == Field::volatility) return o.volatility;
    else if constexpr (F == Field::call_price) return o.call_price;
    else if constexpr (F == Field::put_price) return o.put_price;
    else if constexpr (F == Field::dividend) return o.dividend;
    else if constexpr (F == Field::dividend_time) return o.dividend_time;
    else static_assert(F == Field::spot, "an option input has no such field");
}

template <typename Input, std::size_t I, std::size_t... K>
double call_on(const Input& in, std::index_sequence<K...> /*parameters*/) {
    constexpr const frame::FunctionRow& f = frame::function_table[I];
    const double row[] = {value<field_of(f.info.name, f.info.parameters[K])>(in)...};
    return *f.call_export(row);
}

// The export of row I on one input.
template <typename Input, std::size_t I>
double call(const Input& in) {
    return call_on<Input, I>(in, std::make_index_sequence<static_cast<std::size_t>(
                                     frame::function_table[I].info.arity)>{});
}

// Whether every parameter of row I can be taken from an input field; a function with a
// parameter of another kind is not timed here.
template <std::size_t I>
constexpr bool has_fields() {
    const frame::FunctionRow& f = frame::function_table[I];
    for (int k = 0; k < f.info.arity; ++k) {
        if (field_of(f.info.name, f.info.parameters[k]) == Field::none) {
            return false;
        }
    }
    return true;
}

// Whether row I is an option function: its first parameter is the spot.
template <std::size_t I>
constexpr bool is_option() {
    return same(frame::function_table[I].info.parameters[0], "spot");
}

}  // namespace functions_detail

template <typename Input>
struct Export {
    const char* name;
    double (*call)(const Input&);
};

struct Exports {
    std::vector<Export<BondInput>> bonds;
    std::vector<Export<OptionInput>> options;
};

// Every export of the list, in its order, the bond functions apart from the option ones.
template <std::size_t... I>
Exports list_exports(std::index_sequence<I...> /*rows*/) {
    Exports out;
    auto add = [&out](auto row) {
        constexpr std::size_t i = decltype(row)::value;
        const char* const name = frame::function_table[i].info.name;
        if constexpr (!functions_detail::has_fields<i>()) {
            return;
        } else if constexpr (functions_detail::is_option<i>()) {
            out.options.push_back({name, &functions_detail::call<OptionInput, i>});
        } else {
            out.bonds.push_back({name, &functions_detail::call<BondInput, i>});
        }
    };
    (add(std::integral_constant<std::size_t, I>{}), ...);
    return out;
}

inline const Exports& exports() {
    static const Exports e =
        list_exports(std::make_index_sequence<frame::function_count>{});
    return e;
}

}  // namespace talpiren::bench
