// How an export, its reentrant twin and BATCH_CALL run a calculation of the function
// list: the row names the calculation, and its signature says which work record it needs
// and whether it raises bond notices (see function_list.h).
#pragma once

#include <cstddef>
#include <type_traits>

#include "bonds/bond_work.hpp"
#include "frame/calculations.hpp"  // every calculation's header, gathered by the build
#include "frame/warning.hpp"
#include "options/option_kernel.hpp"
#include "options/option_rows.hpp"
#include "options/option_work.hpp"

namespace talpiren::frame {

// The library-wide work records of the C exports; zero at load.
extern bonds::BondWork bond_work;
extern options::OptionWork option_work;

// Which work record a call runs on: the library-wide one (the C exports, one call at a
// time) or one of its own on the stack (the reentrant twins, any number at once).
enum class Record { shared, own };

template <Record record, typename Work, typename Body>
double on_record(Work& shared, Body body) noexcept {
    if constexpr (record == Record::shared) {
        return body(shared);
    } else {
        Work own{};
        return body(own);
    }
}

template <auto calculation>
inline constexpr bool is_option_answer =
    std::is_convertible_v<decltype(calculation), options::OptionAnswer>;

// The calculation on the parameters p, on the record the call runs on; bond notices go
// to the installed warning presentation. An option answer takes the option kernel's
// seven inputs and answers 0 where the kernel rejects them.
template <auto calculation, Record record, typename... P>
double calculate(P... p) noexcept {
    using F = decltype(calculation);
    if constexpr (is_option_answer<calculation>) {
        static_assert(sizeof...(P) == 7, "an option answer takes the seven option parameters");
        return on_record<record>(option_work, [&](options::OptionWork& w) {
            return options::with_kernel<calculation>(w, {p...});
        });
    } else if constexpr (std::is_invocable_r_v<double, F, bonds::BondWork&, P...,
                                               bonds::NoticeSink>) {
        return on_record<record>(bond_work, [&](bonds::BondWork& w) {
            return calculation(w, p..., show_bond_notice);
        });
    } else if constexpr (std::is_invocable_r_v<double, F, bonds::BondWork&, P...>) {
        return on_record<record>(bond_work,
                                 [&](bonds::BondWork& w) { return calculation(w, p...); });
    } else if constexpr (std::is_invocable_r_v<double, F, options::OptionWork&, P...>) {
        return on_record<record>(option_work,
                                 [&](options::OptionWork& w) { return calculation(w, p...); });
    } else {
        static_assert(std::is_invocable_r_v<double, F, P...>,
                      "a calculation takes its parameters as doubles, after a work record "
                      "if it needs one (see function_list.h)");
        return calculation(p...);
    }
}

// Many rows of a function in one go, as BATCH_CALL takes them.
using RowsRoutine = void (*)(const double* args, std::size_t rows, double* results) noexcept;

// The routine that answers several rows of the calculation at a time, each bit for bit as
// its twin would, or null where BATCH_CALL takes the rows one by one through the twin.
// The option answers share the kernel, which runs several options side by side.
template <auto calculation>
constexpr RowsRoutine rows_routine() noexcept {
    if constexpr (is_option_answer<calculation>) {
        return &options::rows_in_lanes<calculation>;
    } else {
        return nullptr;
    }
}

}  // namespace talpiren::frame
