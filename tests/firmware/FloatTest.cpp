// BASIC's floating-point package called routine by routine on the bare
// processor: the arithmetic against exactly rounded results worked out here
// with integers, the conversions from and to decimal text against the host's,
// and the functions against the host's libm.
#include "HomeLabBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tumo::firmware {
namespace {

// A number as the firmware keeps it: sign, a 32-bit mantissa with its top
// bit set, and the exponent biased by 128 (0 for the number 0); the value is
// mantissa * 2^(exponent - 160).
struct Fp {
    bool negative = false;
    uint32_t mantissa = 0;
    int exponent = 0;

    bool zero() const { return exponent == 0; }
    double value() const
    {
        if (zero())
            return 0.0;
        double v = std::ldexp(static_cast<double>(mantissa), exponent - 160);
        return negative ? -v : v;
    }
    std::vector<uint8_t> bytes() const
    {
        if (zero())
            return { 0, 0, 0, 0, 0 };
        return { static_cast<uint8_t>(mantissa), static_cast<uint8_t>(mantissa >> 8),
            static_cast<uint8_t>(mantissa >> 16),
            static_cast<uint8_t>(((mantissa >> 24) & 0x7F) | (negative ? 0x80 : 0)),
            static_cast<uint8_t>(exponent) };
    }
    static Fp fromBytes(const uint8_t* b)
    {
        Fp f;
        f.exponent = b[4];
        if (f.exponent == 0)
            return f;
        f.negative = (b[3] & 0x80) != 0;
        f.mantissa = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3] | 0x80) << 24;
        return f;
    }
    bool operator==(const Fp& other) const
    {
        return exponent == other.exponent
            && (zero() || (negative == other.negative && mantissa == other.mantissa));
    }
};

std::string show(const Fp& f)
{
    char text[64];
    std::snprintf(
        text, sizeof text, "%c%08X e%d (%.10g)", f.negative ? '-' : '+', f.mantissa, f.exponent, f.value());
    return text;
}

// The number nearest to magnitude * 2^shift (magnitude < 2^127), halfway cases
// rounded up as the firmware does; throws nothing, flags overflow.
struct Rounded {
    Fp value;
    bool overflow = false;
};

Rounded roundExact(bool negative, unsigned __int128 magnitude, int shift)
{
    Rounded r;
    if (magnitude == 0)
        return r;
    int top = 127;
    while (!(magnitude >> top))
        --top;
    // Keep 33 bits: 32 for the mantissa and the first one below it.
    int drop = top - 32;
    unsigned __int128 kept = drop >= 0 ? magnitude >> drop : magnitude << -drop;
    uint64_t m = static_cast<uint64_t>(kept);
    m = (m >> 1) + (m & 1);
    int exponent = top + 1 + shift + 128;
    if (m >> 32) {
        m >>= 1;
        ++exponent;
    }
    if (exponent >= 256) {
        r.overflow = true;
        return r;
    }
    if (exponent <= 0)
        return r;
    r.value = { negative, static_cast<uint32_t>(m), exponent };
    return r;
}

Rounded exactProduct(const Fp& a, const Fp& b)
{
    if (a.zero() || b.zero())
        return {};
    unsigned __int128 p = static_cast<unsigned __int128>(a.mantissa) * b.mantissa;
    return roundExact(a.negative != b.negative, p, a.exponent + b.exponent - 320);
}

Rounded exactQuotient(const Fp& a, const Fp& b)
{
    if (a.zero())
        return {};
    unsigned __int128 q = (static_cast<unsigned __int128>(a.mantissa) << 64) / b.mantissa;
    return roundExact(a.negative != b.negative, q, a.exponent - b.exponent - 64);
}

Rounded exactSum(const Fp& a, const Fp& b)
{
    if (a.zero())
        return { b };
    if (b.zero())
        return { a };
    const Fp& big = a.exponent >= b.exponent ? a : b;
    const Fp& small = a.exponent >= b.exponent ? b : a;
    int gap = big.exponent - small.exponent;
    if (gap > 60)
        return { big };
    __int128 x = static_cast<__int128>(big.mantissa) << gap;
    __int128 y = small.mantissa;
    __int128 sum = (big.negative ? -x : x) + (small.negative ? -y : y);
    bool negative = sum < 0;
    return roundExact(negative, static_cast<unsigned __int128>(negative ? -sum : sum), small.exponent - 160);
}

// Numbers spread over the range: edge mantissas and exponents, and a
// reproducible pseudo-random spread.
std::vector<Fp> operands()
{
    std::vector<Fp> list;
    for (uint32_t m : { 0x80000000u, 0xFFFFFFFFu, 0xC0000000u, 0x80000001u, 0xAAAAAAABu })
        for (int e : { 1, 100, 127, 128, 129, 130, 160, 200, 255 })
            for (bool negative : { false, true })
                list.push_back({ negative, m, e });
    uint64_t state = 12345;
    for (int i = 0; i < 200; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        Fp f;
        f.mantissa = static_cast<uint32_t>(state >> 32) | 0x80000000u;
        f.exponent = 96 + static_cast<int>((state >> 8) % 64);
        f.negative = (state >> 20) & 1;
        // Integers as well: mantissas with zero bytes at the bottom.
        if (i % 4 == 0)
            f.mantissa &= 0xFFFF0000u;
        list.push_back(f);
    }
    list.push_back({});
    return list;
}

class FloatBench {
public:
    FloatBench()
        : bench(2)
    {
        bench.frames(10); // boots: the work area is set up
        workspace = static_cast<uint16_t>(bench.ram.peek(0x400A) | bench.ram.peek(0x400B) << 8);
        fac = static_cast<uint16_t>(workspace + symbol("W_FAC"));
        errors = { { symbol("Overflow"), "Overflow" }, { symbol("DivisionByZero"), "Division by zero" },
            { symbol("BasicBadArgument"), "Bad argument" } };
    }

    // Calls routine with the registers as they are (HL = hl when given);
    // returns the error it stopped at, or an empty text when it returned.
    std::string call(const std::string& routine, std::optional<uint16_t> hl = std::nullopt)
    {
        constexpr uint16_t sentinel = 0xB000; // RAM the firmware never runs
        bench.cpu.setReg16(IY, workspace);
        if (hl)
            bench.cpu.setReg16(HL, *hl);
        bench.cpu.setSp(0xAFF0);
        bench.cpu.writeWord(0xAFEE, sentinel);
        bench.cpu.setSp(0xAFEE);
        bench.cpu.setPc(symbol(routine));
        const uint64_t start = cycleCount;
        std::string stop = "timeout";
        for (long guard = 0; guard < 20000000 && stop == "timeout"; ++guard) {
            const uint16_t pc = bench.cpu.pc();
            if (pc == sentinel)
                stop.clear();
            for (const auto& [address, name] : errors)
                if (pc == address)
                    stop = name;
            if (stop == "timeout")
                bench.cpu.step();
        }
        EXPECT_NE(stop, "timeout") << routine << " did not return";
        cycles = cycleCount - start;
        cycleBudget = 0; // the steps taken here are no frame's
        return stop;
    }

    void poke(uint16_t address, const Fp& f)
    {
        const auto bytes = f.bytes();
        for (size_t i = 0; i < bytes.size(); ++i)
            bench.ram.poke(address + static_cast<int>(i), bytes[i]);
    }
    Fp facValue()
    {
        uint8_t b[5];
        for (int i = 0; i < 5; ++i)
            b[i] = static_cast<uint8_t>(bench.ram.peek(fac + i));
        return Fp::fromBytes(b);
    }
    void setFac(const Fp& f) { poke(fac, f); }

    // FAC = left op right through ARG = left, FAC = right.
    std::string binary(const std::string& routine, const Fp& left, const Fp& right)
    {
        setFac(right);
        poke(operand, left);
        std::string error = call("FpArg", operand);
        return error.empty() ? call(routine) : error;
    }

    // Types text into RAM, zero-terminated, for the parsing routines.
    void text(const std::string& s)
    {
        for (size_t i = 0; i <= s.size(); ++i)
            bench.ram.poke(textArea + static_cast<int>(i), i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }

    HomeLabBench bench;
    uint16_t workspace = 0;
    uint16_t fac = 0;
    uint64_t cycles = 0; // T-states of the last call
    static constexpr uint16_t operand = 0x9000;
    static constexpr uint16_t textArea = 0x9100;

private:
    std::vector<std::pair<uint16_t, std::string>> errors;
};

TEST(Float, ProductsAndQuotientsAreRoundedExactly)
{
    FloatBench fp;
    const auto list = operands();
    int checked = 0;
    for (size_t i = 0; i < list.size(); i += 3)
        for (size_t j = 0; j < list.size(); j += 2) {
            const Fp& a = list[i];
            const Fp& b = list[j];
            Rounded p = exactProduct(a, b);
            std::string error = fp.binary("FpMul", a, b);
            ASSERT_EQ(error, p.overflow ? "Overflow" : "") << show(a) << " * " << show(b);
            if (!p.overflow) {
                ASSERT_EQ(fp.facValue(), p.value) << show(a) << " * " << show(b) << " = "
                                                  << show(fp.facValue()) << ", not " << show(p.value);
            }
            if (b.zero()) {
                EXPECT_EQ(fp.binary("FpDiv", a, b), "Division by zero");
                continue;
            }
            Rounded q = exactQuotient(a, b);
            error = fp.binary("FpDiv", a, b);
            ASSERT_EQ(error, q.overflow ? "Overflow" : "") << show(a) << " / " << show(b);
            if (!q.overflow) {
                ASSERT_EQ(fp.facValue(), q.value) << show(a) << " / " << show(b) << " = "
                                                  << show(fp.facValue()) << ", not " << show(q.value);
            }
            ++checked;
        }
    EXPECT_GT(checked, 3000);
}

// Sums are rounded exactly where the operands' signs agree; a difference may
// be one unit in the last place above (bits shifted out past the guard byte
// are not kept).
TEST(Float, SumsAndDifferencesAreRounded)
{
    FloatBench fp;
    const auto list = operands();
    for (size_t i = 0; i < list.size(); i += 2)
        for (size_t j = 1; j < list.size(); j += 2) {
            const Fp& a = list[i];
            const Fp& b = list[j];
            for (bool subtract : { false, true }) {
                Fp right = b;
                if (subtract)
                    right.negative = !right.negative;
                Rounded s = exactSum(a, right);
                std::string error = fp.binary(subtract ? "FpSub" : "FpAdd", a, b);
                ASSERT_EQ(error, s.overflow ? "Overflow" : "")
                    << show(a) << (subtract ? " - " : " + ") << show(b);
                if (s.overflow)
                    continue;
                const Fp got = fp.facValue();
                if (got == s.value)
                    continue;
                const bool sameSigns = a.negative == right.negative || a.zero() || b.zero();
                ASSERT_FALSE(sameSigns)
                    << show(a) << " + " << show(right) << " = " << show(got) << ", not " << show(s.value);
                // One unit in the last place away from 0.
                ASSERT_EQ(got.exponent == s.value.exponent ? got.mantissa - s.value.mantissa : 1u, 1u)
                    << show(a) << " + " << show(right) << " = " << show(got) << ", not " << show(s.value);
            }
        }
}

TEST(Float, ComparisonsOrderNumbers)
{
    FloatBench fp;
    const auto list = operands();
    for (size_t i = 0; i < list.size(); i += 3)
        for (size_t j = 0; j < list.size(); j += 3) {
            ASSERT_EQ(fp.binary("FpCmp", list[i], list[j]), "");
            const int got = static_cast<int8_t>(fp.bench.cpu.reg16(AF) >> 8);
            const double a = list[i].value(), b = list[j].value();
            const int expected = a > b ? 1 : a < b ? -1 : 0;
            ASSERT_EQ(got, expected) << show(list[i]) << " <=> " << show(list[j]);
        }
}

// The number nearest to a double, halfway cases rounded up.
Fp fromDouble(double v)
{
    if (v == 0)
        return {};
    int e = 0;
    double m = std::frexp(std::fabs(v), &e); // 0.5 <= m < 1
    unsigned __int128 scaled = static_cast<unsigned __int128>(std::ldexp(m, 60));
    return roundExact(v < 0, scaled, e - 60).value;
}

// How the period's Microsoft BASIC prints a number: a blank or "-", six
// significant digits without trailing zeros, fixed from .01 up to 999999,
// otherwise as d.ddddE+xx. Empty when the value lies too near a rounding
// tie for the firmware's scaling to be sure to agree.
std::string msFormat(double v)
{
    if (v == 0)
        return " 0";
    std::string out = v < 0 ? "-" : " ";
    char wide[32];
    std::snprintf(wide, sizeof wide, "%.9e", std::fabs(v));
    const std::string tail(wide + 7, wide + 11); // the digits behind the sixth
    if (tail == "5000" || tail == "4999")
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.5e", std::fabs(v));
    std::string digits = std::string(1, text[0]) + std::string(text + 2, text + 7);
    int k = std::atoi(text + 8);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (k >= -2 && k <= 5) {
        if (k < 0)
            return out + "." + std::string(static_cast<size_t>(-k - 1), '0') + digits;
        while (static_cast<int>(digits.size()) < k + 1)
            digits += '0';
        std::string whole = digits.substr(0, static_cast<size_t>(k + 1));
        std::string fraction = digits.substr(static_cast<size_t>(k + 1));
        return out + whole + (fraction.empty() ? "" : "." + fraction);
    }
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", k < 0 ? '-' : '+', std::abs(k));
    return out + digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + exponent;
}

// A byte output in RAM that appends A to a text, keeping every register.
constexpr uint16_t captureRoutine = 0xA100;
constexpr uint16_t capturePointer = 0xA180;
constexpr uint16_t captureText = 0xA200;

std::string printed(FloatBench& fp, const Fp& value)
{
    static const uint8_t routine[] = { 0xE5, 0x2A, capturePointer & 0xFF, capturePointer >> 8, 0x77, 0x23,
        0x22, capturePointer & 0xFF, capturePointer >> 8, 0xE1, 0xC9 };
    for (size_t i = 0; i < sizeof routine; ++i)
        fp.bench.ram.poke(captureRoutine + static_cast<int>(i), routine[i]);
    fp.bench.cpu.writeWord(capturePointer, captureText);
    fp.bench.cpu.writeWord(homeLab::outputVector, captureRoutine);
    fp.setFac(value);
    EXPECT_EQ(fp.call("FpPrint"), "");
    const int end = fp.bench.ram.peek(capturePointer) | fp.bench.ram.peek(capturePointer + 1) << 8;
    std::string text;
    for (int a = captureText; a < end; ++a)
        text.push_back(static_cast<char>(fp.bench.ram.peek(a)));
    return text;
}

TEST(Float, NumbersPrintAsMicrosoftBasicPrintsThem)
{
    FloatBench fp;
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 0, " 0" },
        { 1, " 1" },
        { -1, "-1" },
        { 3.14159265358979, " 3.14159" },
        { -0.5, "-.5" },
        { 1e7, " 1E+07" },
        { 1.5e-5, " 1.5E-05" },
        { 100, " 100" },
        { 123456, " 123456" },
        { 999999, " 999999" },
        { 999999.6, " 1E+06" },
        { 1234567, " 1.23457E+06" },
        { 0.01, " .01" },
        { 0.001, " 1E-03" },
        { 0.0123456789, " .0123457" },
        { 0.1, " .1" },
        { 1.0 / 3, " .333333" },
        { 2.0 / 3, " .666667" },
        { 16777216, " 1.67772E+07" },
        { 1e38, " 1E+38" },
        { -1e-38, "-1E-38" },
        { 65535, " 65535" },
        { -32768, "-32768" },
        { 1.1, " 1.1" },
        { 0.3, " .3" },
        { 4294967295.0, " 4.29497E+09" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(printed(fp, fromDouble(c.value)), c.text) << c.value;
    int compared = 0;
    for (const Fp& f : operands()) {
        const std::string expected = msFormat(f.value());
        if (expected.empty())
            continue;
        ASSERT_EQ(printed(fp, f), expected) << show(f);
        ++compared;
    }
    EXPECT_GT(compared, 200);
}

int ulpsApart(const Fp& a, const Fp& b)
{
    if (a == b)
        return 0;
    if (a.negative != b.negative || a.zero() || b.zero())
        return 1000;
    const double ulp = std::ldexp(1.0, std::max(a.exponent, b.exponent) - 160);
    return static_cast<int>(std::fabs(a.value() - b.value()) / ulp + 0.5);
}

TEST(Float, TypedNumbersAreReadToTheNearestFewUnits)
{
    FloatBench fp;
    struct Case {
        const char* text;
        size_t length; // characters taken
        double value;
    } cases[] = {
        { "0", 1, 0 },
        { "1", 1, 1 },
        { "-2.5", 4, -2.5 },
        { "+3", 2, 3 },
        { ".5", 2, 0.5 },
        { "5.", 2, 5 },
        { "1E3", 3, 1000 },
        { "1.5E-05", 7, 1.5e-5 },
        { "1e3", 3, 1000 },
        { "2E", 1, 2 },
        { "2E+", 1, 2 },
        { "7E-X", 1, 7 },
        { "3.14159265358979", 16, 3.14159265358979 },
        { "12345678901234567890", 20, 1.2345678901234567e19 },
        { "0.000000000012345", 17, 1.2345e-11 },
        { "1E38", 4, 1e38 },
        { "1E-38", 5, 1e-38 },
        { "1E-45", 5, 0 },
        { "1.2.3", 3, 1.2 },
        { "65535:", 5, 65535 },
        { "100ELSE", 3, 100 },
        { "0E99", 4, 0 },
        { "00012", 5, 12 },
        { "1E0001", 6, 10 },
        { "123456789E-9", 12, 0.123456789 },
    };
    for (const Case& c : cases) {
        fp.text(c.text);
        ASSERT_EQ(fp.call("FpParse", FloatBench::textArea), "") << c.text;
        EXPECT_FALSE(fp.bench.cpu.reg16(AF) & Z80::flagC) << c.text;
        EXPECT_EQ(fp.bench.cpu.reg16(HL) - FloatBench::textArea, c.length) << c.text;
        EXPECT_LE(ulpsApart(fp.facValue(), fromDouble(c.value)), 2)
            << c.text << ": " << show(fp.facValue()) << ", not " << show(fromDouble(c.value));
    }
    for (const char* none : { "", ".", "-", "+.", "E5", "-X" }) {
        fp.text(none);
        ASSERT_EQ(fp.call("FpParse", FloatBench::textArea), "") << none;
        EXPECT_TRUE(fp.bench.cpu.reg16(AF) & Z80::flagC) << none;
        EXPECT_EQ(fp.bench.cpu.reg16(HL), FloatBench::textArea) << none;
    }
    fp.text("1E39");
    EXPECT_EQ(fp.call("FpParse", FloatBench::textArea), "Overflow");
    // What the firmware prints reads back as the same six digits.
    for (const Fp& f : operands()) {
        const std::string text = printed(fp, f);
        fp.text(text.substr(1));
        ASSERT_EQ(fp.call("FpParse", FloatBench::textArea), "");
        const double back = fp.facValue().value();
        EXPECT_NEAR(back, std::fabs(f.value()), std::fabs(f.value()) * 5e-6) << text;
    }
}

TEST(Float, IntegersComeAndGo)
{
    FloatBench fp;
    for (int v : { 0, 1, -1, 255, 256, 32767, -32768, -32767, 12345, -4096 }) {
        fp.bench.cpu.setReg16(DE, static_cast<uint16_t>(v));
        ASSERT_EQ(fp.call("FpLoadInt"), "");
        EXPECT_EQ(fp.facValue(), fromDouble(v)) << v;
    }
    struct Case {
        double value;
        int rounded; // FpToInt, halfway away from 0
        double floor, truncated;
        bool fits;
    } cases[] = {
        { 0, 0, 0, 0, true },
        { 0.4, 0, 0, 0, true },
        { 0.5, 1, 0, 0, true },
        { -0.5, -1, -1, 0, true },
        { 2.5, 3, 2, 2, true },
        { -2.5, -3, -3, -2, true },
        { 1.999, 2, 1, 1, true },
        { -7.25, -7, -8, -7, true },
        { 32767.4, 32767, 32767, 32767, true },
        { 32767.5, 0, 32767, 32767, false },
        { -32768.4, -32768, -32769, -32768, true },
        { -32768.5, 0, -32769, -32768, false },
        { 1e10, 0, 1e10, 1e10, false },
        { 4294967296.5, 0, 4294967296.5, 4294967296.5, false },
        { 123456.75, 0, 123456, 123456, false },
        { -0.1, 0, -1, 0, true },
        { 1e-30, 0, 0, 0, true },
        { -1e-30, 0, -1, 0, true },
        { 16777217, 0, 16777217, 16777217, false },
    };
    for (const Case& c : cases) {
        fp.setFac(fromDouble(c.value));
        ASSERT_EQ(fp.call("FpToInt"), "");
        EXPECT_EQ(!(fp.bench.cpu.reg16(AF) & Z80::flagC), c.fits) << c.value;
        if (c.fits) {
            EXPECT_EQ(static_cast<int16_t>(fp.bench.cpu.reg16(DE)), c.rounded) << c.value;
        }
        fp.setFac(fromDouble(c.value));
        ASSERT_EQ(fp.call("FpInt"), "");
        EXPECT_EQ(fp.facValue(), fromDouble(c.floor)) << "INT " << c.value;
        fp.setFac(fromDouble(c.value));
        ASSERT_EQ(fp.call("FpFix"), "");
        EXPECT_EQ(fp.facValue(), fromDouble(c.truncated)) << "FIX " << c.value;
    }
}

// The functions against the host's libm: each result within a few units
// of the ninth significant digit of the true one (near a zero of SIN, COS
// or TAN, of the argument's size, which its reduction by pi/2 allows); an
// integral power n, a product of squares, within about n units of the
// tenth, and exact where the result is an integer below 2^32.
TEST(Float, FunctionsAgreeWithTheHostsLibm)
{
    FloatBench fp;
    struct Function {
        const char* routine;
        double (*host)(double);
        std::vector<double> arguments;
    };
    const std::vector<Function> functions = {
        { "FnSqr", [](double x) { return std::sqrt(x); },
            { 0, 1e-30, 0.25, 2, 3, 10, 12345.678, 1e20, 1.7e38 } },
        { "FnLog", [](double x) { return std::log(x); },
            { 1e-38, 0.001, 0.5, 0.70710678, 0.7071068, 1, 1.0000001, 2, 2.718281828, 10, 1e10, 1e38 } },
        { "FnExp", [](double x) { return std::exp(x); },
            { -88, -10, -1, -1e-5, 0, 1e-5, 0.5, 0.34657359, 1, 2.302585, 10, 50, 88 } },
        { "FnSin", [](double x) { return std::sin(x); },
            { 0, 1e-6, 0.5, 0.78539816, 1, 1.5707963, 3, 3.14159265, 4, 6.28, 10, 100, 1000, -2.5,
                12345.6 } },
        { "FnCos", [](double x) { return std::cos(x); },
            { 0, 1e-6, 0.5, 0.78539816, 1, 1.5707963, 3, 3.14159265, 4, 6.28, 10, 100, 1000, -2.5,
                12345.6 } },
        { "FnTan", [](double x) { return std::tan(x); }, { 0, 1e-6, 0.5, 1, 1.5, -1, 3, 10, 100 } },
        { "FnAtn", [](double x) { return std::atan(x); },
            { 0, 1e-6, 0.1, 0.26794919, 0.5, 1, 2, 3.7320508, 10, 1e6, 1e30, -1, -50 } },
    };
    for (const Function& f : functions)
        for (double x : f.arguments) {
            const Fp argument = fromDouble(x);
            fp.setFac(argument);
            ASSERT_EQ(fp.call(f.routine), "") << f.routine << " " << x;
            const double expected = f.host(argument.value());
            const double got = fp.facValue().value();
            const double tolerance = 3e-9 * std::fabs(expected) + 1e-15 * std::max(1.0, std::fabs(x));
            EXPECT_NEAR(got, expected, tolerance) << f.routine << "(" << x << ")";
        }

    struct Power {
        double base, exponent;
    };
    for (const Power& p : std::vector<Power> { { 2, 10 }, { 2, 0.5 }, { 10, -2 }, { -2, 3 }, { -2, 2 },
             { 9, 0.5 }, { 1.5, 2.5 }, { 3, -1 }, { 0, 5 }, { 7, 0 }, { 1.0001, 10000 }, { 10, 37 },
             { 3, 20 }, { -3, 19 } }) {
        fp.setFac(fromDouble(p.exponent));
        fp.poke(FloatBench::operand, fromDouble(p.base));
        ASSERT_EQ(fp.call("FpPower", FloatBench::operand), "") << p.base << "^" << p.exponent;
        const double expected = std::pow(fromDouble(p.base).value(), p.exponent);
        const bool integral = std::floor(p.exponent) == p.exponent;
        const double units = integral ? (std::fabs(p.exponent) + 2) * 2.5e-10 : 3e-9;
        EXPECT_NEAR(fp.facValue().value(), expected, units * std::fabs(expected))
            << p.base << "^" << p.exponent;
        if (integral && expected == std::floor(expected) && std::fabs(expected) < 4294967296.0) {
            EXPECT_EQ(fp.facValue().value(), expected)
                << "an integral power is exact: " << p.base << "^" << p.exponent;
        }
    }

    // The domains' edges.
    const std::vector<std::pair<std::string, double>> bad
        = { { "FnSqr", -1 }, { "FnLog", 0 }, { "FnLog", -1 } };
    for (const auto& [routine, x] : bad) {
        fp.setFac(fromDouble(x));
        EXPECT_EQ(fp.call(routine), "Bad argument") << routine << " " << x;
    }
    fp.setFac(fromDouble(89));
    EXPECT_EQ(fp.call("FnExp"), "Overflow");
    fp.setFac(fromDouble(-89));
    ASSERT_EQ(fp.call("FnExp"), "");
    EXPECT_LT(fp.facValue().value(), 1e-38);
    fp.setFac(fromDouble(0.5));
    fp.poke(FloatBench::operand, fromDouble(-8));
    EXPECT_EQ(fp.call("FpPower", FloatBench::operand), "Bad argument") << "(-8)^.5";
}

} // namespace
} // namespace tumo::firmware
