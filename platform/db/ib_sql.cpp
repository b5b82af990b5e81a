/*
 * Runs dynamic SQL through the client library. TIBStrings holds the statement text as lines.
 * TIBSQL::Prepare rewrites :NAME parameters to '?', allocates and prepares the handle, and
 * describes output columns and input parameters into two TIBXSQLDA blocks. The TIBXSQLVAR entries
 * of those blocks own the data buffers the library reads and writes. ExecQuery sends params_,
 * executes by statement type and may open a cursor that Next fetches into fields_. Each TIBSQL
 * registers with its database and transaction, which may release its handle; prepared_ and
 * preparedLines_ let Prepare skip work while the text is unchanged.
 */
#include "platform/db/ib_sql.h"

#include "platform/db/ib_database.h"
#include "platform/db/ib_transaction.h"
#include "platform/text/ascii_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The low bit of sqltype marks an entry that may be NULL; masking it off gives the base type.
constexpr short NullableFlag = 1;
// Column capacity reserved before the first prepare, so a select of up to 16 columns is described
// by the prepare alone.
constexpr int InitialColumns = 16;

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// Replaces every ":NAME" outside quotes and comments by '?' and collects the names.
void ReplaceParameterNames(const std::string& text, std::string& processed,
                           std::vector<std::string>& names) {
    // Literals and comments are copied unchanged up to their end, or to the end of the text if
    // unclosed. For example "WHERE a = :id AND b = ':x'" becomes "WHERE a = ? AND b = ':x'" with
    // names {ID}.
    processed.clear();
    names.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const size_t end = text.find(c, i + 1);
            const size_t stop = end == std::string::npos ? n : end + 1;
            processed.append(text, i, stop - i);
            i = stop;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            const size_t end = text.find('\n', i);
            const size_t stop = end == std::string::npos ? n : end;
            processed.append(text, i, stop - i);
            i = stop;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? n : end + 2;
            processed.append(text, i, stop - i);
            i = stop;
        } else if (c == ':' && i + 1 < n && IsNameChar(text[i + 1])) {
            size_t end = i + 1;
            while (end < n && IsNameChar(text[end])) {
                ++end;
            }
            // Names are uppercased, and a repeated name is pushed again, so entry i of names
            // matches the i-th '?'.
            std::string name = text.substr(i + 1, end - i - 1);
            for (char& ch : name) {
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
            names.push_back(std::move(name));
            processed += '?';
            i = end;
        } else {
            processed += c;
            ++i;
        }
    }
}

int64_t PowerOfTen(int exponent) {
    int64_t result = 1;
    for (int i = 0; i < exponent; ++i) {
        result *= 10;
    }
    return result;
}

// Places the decimal point by string work, so the digits stay exact. 12345 with scale -2 gives
// "123.45", and -5 with scale -3 is padded to "0005" and gives "-0.005". A positive scale appends
// zeros, so 7 with scale 2 gives "700".
std::string ScaledText(int64_t value, int scale) {
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    std::string text(digits, end);
    if (scale >= 0) {
        text.append(static_cast<size_t>(scale), '0');
        return text;
    }
    const bool negative = value < 0;
    std::string magnitude = negative ? text.substr(1) : text;
    const size_t places = static_cast<size_t>(-scale);
    if (magnitude.size() <= places) {
        magnitude.insert(0, places + 1 - magnitude.size(), '0');
    }
    magnitude.insert(magnitude.size() - places, 1, '.');
    return negative ? "-" + magnitude : magnitude;
}

// Whole numbers within the int64 range print without exponent or fraction, so 3.0 prints as "3";
// other values use 15 significant digits.
std::string DoubleText(double value) {
    char text[64];
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%.15g", value);
    }
    return text;
}

// tm counts years from 1900 and months from 0, hence the offsets.
std::string TimestampText(const std::tm& t, bool date, bool time) {
    char text[96];
    if (date && time) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    } else if (date) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1,
                      t.tm_mday);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    }
    return text;
}

// memcpy reads a T from the byte buffer whatever the buffer's alignment.
template <typename T> T Load(const char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

} // namespace

// ---------------------------------------------------------------- TIBStrings

void TIBStrings::Add(std::string_view line) {
    // Entries beyond count_ are reused through assign before the vector grows.
    if (static_cast<size_t>(count_) < lines_.size()) {
        lines_[static_cast<size_t>(count_)].assign(line);
    } else {
        lines_.emplace_back(line);
    }
    ++count_;
}

// Splits at each '\n' and drops one trailing '\r' per line. Text without a final break still
// yields its last line, and "a\r\nb\n" gives "a", "b", "".
void TIBStrings::SetText(std::string_view text) {
    Clear();
    while (true) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        Add(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

std::string TIBStrings::Text() const {
    std::string text;
    for (int i = 0; i < count_; ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines_[static_cast<size_t>(i)];
    }
    return text;
}

// Prepare uses this to tell whether the text changed since it was last prepared.
bool TIBStrings::SameLines(const std::vector<std::string>& lines) const {
    if (lines.size() != static_cast<size_t>(count_)) {
        return false;
    }
    for (int i = 0; i < count_; ++i) {
        if (lines_[static_cast<size_t>(i)] != lines[static_cast<size_t>(i)]) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- TIBXSQLVAR

void TIBXSQLVAR::Bind(XSQLVAR* var, std::string name) {
    // The described type and subtype are saved before any Store call rewrites sqltype, so later
    // stores still know the entry's original type. sqlind points at this object's own indicator.
    var_ = var;
    name_ = std::move(name);
    describedType_ = static_cast<short>(var->sqltype & ~NullableFlag);
    describedSubType_ = var->sqlsubtype;
    sameName_.clear();
    var_->sqlind = &nullIndicator_;
}

// A varying column gets 2 extra bytes for its length prefix, and at least 8 bytes are kept; the
// buffer never shrinks.
void TIBXSQLVAR::AllocateColumnBuffer() {
    size_t size = static_cast<size_t>(var_->sqllen);
    if (describedType_ == SQL_VARYING) {
        size += 2;
    }
    if (buffer_.size() < size || buffer_.empty()) {
        buffer_.resize(std::max<size_t>(size, 8));
    }
    var_->sqldata = buffer_.data();
    nullIndicator_ = 0;
}

// A value is NULL only when its type carries the nullable bit and the indicator is negative.
bool TIBXSQLVAR::IsNull() const {
    return (var_->sqltype & NullableFlag) != 0 && nullIndicator_ < 0;
}

short TIBXSQLVAR::SQLType() const {
    return static_cast<short>(var_->sqltype & ~NullableFlag);
}

short TIBXSQLVAR::SQLScale() const {
    return var_->sqlscale;
}

void TIBXSQLVAR::ConversionError(const char* wanted) const {
    throw EIBClientError("cannot read " + name_ + " as " + wanted);
}

int64_t TIBXSQLVAR::AsInt64() const {
    if (IsNull()) {
        return 0;
    }
    const char* data = Data();
    const int scale = var_->sqlscale;
    // A negative scale divides and a positive one multiplies, truncating, so a stored 12345 with
    // scale -2 gives 123.
    auto scaled = [scale](int64_t value) {
        return scale < 0 ? value / PowerOfTen(-scale) : value * PowerOfTen(scale);
    };
    switch (SQLType()) {
    case SQL_SHORT:
        return scaled(Load<int16_t>(data));
    case SQL_LONG:
        return scaled(Load<int32_t>(data));
    case SQL_INT64:
        return scaled(Load<int64_t>(data));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double value = AsDouble();
        // The negated comparison also rejects NaN, which fails both tests.
        if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) {
            ConversionError("a 64-bit integer");
        }
        return static_cast<int64_t>(value);
    }
    case SQL_BOOLEAN:
        return data[0] != 0 ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        const std::string text = AsString();
        // The text, trimmed by TrimControls, must parse completely: "12a" or an empty value raises
        // instead of giving a partial number.
        const std::string_view digits = TrimControls(text);
        int64_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
            ConversionError("a 64-bit integer");
        }
        return value;
    }
    default:
        ConversionError("a 64-bit integer");
    }
}

int32_t TIBXSQLVAR::AsInteger() const {
    // Fast path for an unscaled 32-bit column; every other type goes through AsInt64 and a range
    // check.
    if (SQLType() == SQL_LONG && var_->sqlscale == 0) {
        return IsNull() ? 0 : Load<int32_t>(Data());
    }
    const int64_t value = AsInt64();
    if (value < INT32_MIN || value > INT32_MAX) {
        ConversionError("a 32-bit integer");
    }
    return static_cast<int32_t>(value);
}

double TIBXSQLVAR::AsDouble() const {
    if (IsNull()) {
        return 0.0;
    }
    const char* data = Data();
    const int scale = var_->sqlscale;
    // A stored 12345 with scale -2 gives 123.45, subject to double rounding.
    auto scaled = [scale](double value) { return value * std::pow(10.0, scale); };
    switch (SQLType()) {
    case SQL_SHORT:
        return scaled(Load<int16_t>(data));
    case SQL_LONG:
        return scaled(Load<int32_t>(data));
    case SQL_INT64:
        return scaled(static_cast<double>(Load<int64_t>(data)));
    case SQL_FLOAT:
        return Load<float>(data);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Load<double>(data);
    case SQL_TEXT:
    case SQL_VARYING: {
        const std::string text(TrimControls(AsString()));
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // strtod must consume the whole trimmed text, or the conversion raises.
        if (text.empty() || *end != '\0') {
            ConversionError("a number");
        }
        return value;
    }
    default:
        ConversionError("a number");
    }
}

std::string TIBXSQLVAR::AsString() const {
    if (IsNull()) {
        return {};
    }
    const char* data = Data();
    switch (SQLType()) {
    case SQL_TEXT: {
        // CHAR values fill sqllen and are padded with spaces, which are trimmed here.
        size_t length = static_cast<size_t>(var_->sqllen);
        while (length > 0 && data[length - 1] == ' ') {
            --length;
        }
        return std::string(data, length);
    }
    case SQL_VARYING:
        // A VARCHAR buffer holds a 2-byte length followed by the bytes.
        return std::string(data + 2, Load<uint16_t>(data));
    case SQL_SHORT:
        return ScaledText(Load<int16_t>(data), var_->sqlscale);
    case SQL_LONG:
        return ScaledText(Load<int32_t>(data), var_->sqlscale);
    case SQL_INT64:
        return ScaledText(Load<int64_t>(data), var_->sqlscale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return DoubleText(AsDouble());
    case SQL_BOOLEAN:
        return data[0] != 0 ? "TRUE" : "FALSE";
    case SQL_TIMESTAMP: {
        std::tm t{};
        // The decode calls take non-const pointers, hence the const_cast.
        isc_decode_timestamp(reinterpret_cast<ISC_TIMESTAMP*>(const_cast<char*>(data)), &t);
        return TimestampText(t, true, true);
    }
    case SQL_TYPE_DATE: {
        std::tm t{};
        isc_decode_sql_date(reinterpret_cast<ISC_DATE*>(const_cast<char*>(data)), &t);
        return TimestampText(t, true, false);
    }
    case SQL_TYPE_TIME: {
        std::tm t{};
        isc_decode_sql_time(reinterpret_cast<ISC_TIME*>(const_cast<char*>(data)), &t);
        return TimestampText(t, false, true);
    }
    default:
        ConversionError("a text");
    }
}

TISC_Quad TIBXSQLVAR::AsQuad() const {
    if (IsNull()) {
        return TISC_Quad{};
    }
    const short type = SQLType();
    // BLOB, QUAD and ARRAY ids are all read as a TISC_Quad; any other type raises.
    if (type != SQL_BLOB && type != SQL_QUAD && type != SQL_ARRAY) {
        ConversionError("a BLOB id");
    }
    return Load<TISC_Quad>(Data());
}

void TIBXSQLVAR::StoreNull(bool value) {
    // Setting the nullable bit makes the indicator take effect, and sqldata is given a buffer when
    // none is set yet.
    var_->sqltype = static_cast<short>(var_->sqltype | NullableFlag);
    if (var_->sqldata == nullptr) {
        buffer_.resize(std::max<size_t>(buffer_.size(), 8));
        var_->sqldata = buffer_.data();
    }
    nullIndicator_ = value ? -1 : 0;
}

// Retypes the entry to the C type stored, whatever was described, so any conversion is left to the
// server; for SQL_LONG only a 32-bit value is kept.
void TIBXSQLVAR::StoreInteger(int64_t value, short sqlType) {
    if (buffer_.size() < 8) {
        buffer_.resize(8);
    }
    if (sqlType == SQL_LONG) {
        const auto narrow = static_cast<int32_t>(value);
        std::memcpy(buffer_.data(), &narrow, sizeof narrow);
        var_->sqllen = sizeof narrow;
    } else {
        std::memcpy(buffer_.data(), &value, sizeof value);
        var_->sqllen = sizeof value;
    }
    var_->sqltype = static_cast<short>(sqlType | NullableFlag);
    var_->sqlscale = 0;
    var_->sqlsubtype = 0;
    var_->sqldata = buffer_.data();
    nullIndicator_ = 0;
}

void TIBXSQLVAR::StoreString(std::string_view value) {
    // sqllen is a short, so text is limited to 32767 bytes.
    if (value.size() > 32767) {
        throw EIBClientError("text too long for parameter " + name_);
    }
    if (buffer_.size() < value.size() || buffer_.empty()) {
        buffer_.resize(std::max<size_t>(value.size(), 8));
    }
    std::memcpy(buffer_.data(), value.data(), value.size());
    // Text is sent as CHAR of its exact length. The described subtype is kept only when the entry
    // was described as text, since a subtype from another type does not apply.
    const bool describedText = describedType_ == SQL_TEXT || describedType_ == SQL_VARYING;
    var_->sqltype = static_cast<short>(SQL_TEXT | NullableFlag);
    var_->sqlsubtype = describedText ? describedSubType_ : 0;
    var_->sqlscale = 0;
    var_->sqllen = static_cast<short>(value.size());
    var_->sqldata = buffer_.data();
    nullIndicator_ = 0;
}

void TIBXSQLVAR::StoreQuad(const TISC_Quad& value) {
    if (buffer_.size() < sizeof value) {
        buffer_.resize(sizeof value);
    }
    std::memcpy(buffer_.data(), &value, sizeof value);
    var_->sqltype = static_cast<short>(SQL_BLOB | NullableFlag);
    // Likewise, the BLOB subtype is kept only for an entry described as BLOB.
    var_->sqlsubtype = describedType_ == SQL_BLOB ? describedSubType_ : 0;
    var_->sqlscale = 0;
    var_->sqllen = sizeof value;
    var_->sqldata = buffer_.data();
    nullIndicator_ = 0;
}

void TIBXSQLVAR::SetIsNull(bool value) {
    StoreNull(value);
    // A name used several times in the text gives several entries, and sameName_ links them so one
    // assignment sets all of them.
    for (TIBXSQLVAR* other : sameName_) {
        other->StoreNull(value);
    }
}

void TIBXSQLVAR::SetAsInteger(int32_t value) {
    StoreInteger(value, SQL_LONG);
    for (TIBXSQLVAR* other : sameName_) {
        other->StoreInteger(value, SQL_LONG);
    }
}

void TIBXSQLVAR::SetAsInt64(int64_t value) {
    StoreInteger(value, SQL_INT64);
    for (TIBXSQLVAR* other : sameName_) {
        other->StoreInteger(value, SQL_INT64);
    }
}

void TIBXSQLVAR::SetAsString(std::string_view value) {
    StoreString(value);
    for (TIBXSQLVAR* other : sameName_) {
        other->StoreString(value);
    }
}

void TIBXSQLVAR::SetAsQuad(const TISC_Quad& value) {
    StoreQuad(value);
    for (TIBXSQLVAR* other : sameName_) {
        other->StoreQuad(value);
    }
}

// ---------------------------------------------------------------- TIBXSQLDA

TIBXSQLDA::TIBXSQLDA() {
    // Reserving one entry makes Get point at a valid header from construction on.
    Reserve(1);
}

TIBXSQLDA::~TIBXSQLDA() = default;

XSQLDA* TIBXSQLDA::Reserve(int count) {
    // XSQLDA_LENGTH gives the bytes for count entries. Storage is kept in max_align_t units so the
    // block is aligned, and it is reassigned, zeroed, only when it must grow.
    const size_t bytes = XSQLDA_LENGTH(count);
    const size_t units = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    if (storage_.size() < units) {
        storage_.assign(units, std::max_align_t{});
    }
    XSQLDA* sqlda = Get();
    sqlda->version = SQLDA_VERSION1;
    // sqln is the capacity the library may fill; sqld, written by the library, is the number
    // actually described.
    sqlda->sqln = static_cast<ISC_SHORT>(count);
    return sqlda;
}

int TIBXSQLDA::Capacity() {
    return Get()->sqln;
}

void TIBXSQLDA::BindVars(const std::vector<std::string>* names) {
    XSQLDA* sqlda = Get();
    // Entries are created only when needed and then kept, so their buffers survive a re-prepare.
    count_ = sqlda->sqld;
    while (vars_.size() < static_cast<size_t>(count_)) {
        vars_.push_back(std::make_unique<TIBXSQLVAR>());
    }
    for (int i = 0; i < count_; ++i) {
        XSQLVAR* var = &sqlda->sqlvar[i];
        std::string name;
        // Parameters take the names from ReplaceParameterNames by position, and with ParamCheck
        // off the list is empty and they stay unnamed. Columns take their alias from the describe.
        if (names != nullptr && static_cast<size_t>(i) < names->size()) {
            name = (*names)[static_cast<size_t>(i)];
        } else if (names == nullptr) {
            name.assign(var->aliasname, static_cast<size_t>(var->aliasname_length));
        }
        vars_[static_cast<size_t>(i)]->Bind(var, std::move(name));
    }
    if (names == nullptr) {
        for (int i = 0; i < count_; ++i) {
            vars_[static_cast<size_t>(i)]->AllocateColumnBuffer();
        }
        return;
    }
    for (int i = 0; i < count_; ++i) {
        TIBXSQLVAR& var = *vars_[static_cast<size_t>(i)];
        // Parameter buffers get sqllen plus 2 bytes and start as NULL until a setter stores a
        // value.
        const size_t size = static_cast<size_t>(var.var_->sqllen) + 2;
        if (var.buffer_.size() < size) {
            var.buffer_.resize(std::max<size_t>(size, 8));
        }
        var.var_->sqldata = var.buffer_.data();
        var.StoreNull(true);
        for (int j = 0; j < count_; ++j) {
            // Unnamed entries are never linked, and a name is matched exactly because both sides
            // were uppercased.
            if (j != i && !var.name_.empty() && vars_[static_cast<size_t>(j)]->name_ == var.name_) {
                var.sameName_.push_back(vars_[static_cast<size_t>(j)].get());
            }
        }
    }
}

TIBXSQLVAR& TIBXSQLDA::operator[](int index) {
    if (index < 0 || index >= count_) {
        throw EIBClientError("index " + std::to_string(index) + " out of range");
    }
    return *vars_[static_cast<size_t>(index)];
}

// Matching ignores ASCII case, and the first entry with the name wins; for a repeated parameter
// that is its first occurrence.
TIBXSQLVAR* TIBXSQLDA::Find(std::string_view name) {
    for (int i = 0; i < count_; ++i) {
        if (EqualIgnoringAsciiCase(vars_[static_cast<size_t>(i)]->name_, name)) {
            return vars_[static_cast<size_t>(i)].get();
        }
    }
    return nullptr;
}

TIBXSQLVAR& TIBXSQLDA::ByName(std::string_view name) {
    TIBXSQLVAR* var = Find(name);
    if (var == nullptr) {
        throw EIBClientError("no field or parameter named " + std::string(name));
    }
    return *var;
}

// ---------------------------------------------------------------- TIBSQL

TIBSQL::TIBSQL(TIBDatabase* database, TIBTransaction* transaction) {
    // Registration goes through the setters, so the database and transaction lists include this
    // statement from the start.
    SetDatabase(database);
    SetTransaction(transaction);
}

TIBSQL::~TIBSQL() {
    if (open_) {
        Close();
    }
    // The handle is dropped only while the database is connected; a database closed through Close
    // has already freed it through ReleaseDependents.
    if (handle_ != 0 && database_ != nullptr && database_->Connected()) {
        ISC_STATUS_ARRAY status = {};
        isc_dsql_free_statement(status, &handle_, DSQL_drop);
    }
    if (transaction_ != nullptr) {
        transaction_->RemoveStatement(this);
    }
    if (database_ != nullptr) {
        database_->RemoveStatement(this);
    }
}

void TIBSQL::SetDatabase(TIBDatabase* database) {
    if (database == database_) {
        return;
    }
    if (database_ != nullptr) {
        if (open_) {
            Close();
        }
        // The handle belongs to the old attachment, so it is dropped before the switch, and
        // ReleaseHandle resets the prepared state so the next Prepare allocates on the new
        // database.
        if (handle_ != 0 && database_->Connected()) {
            ISC_STATUS_ARRAY status = {};
            isc_dsql_free_statement(status, &handle_, DSQL_drop);
        }
        ReleaseHandle();
        database_->RemoveStatement(this);
    }
    database_ = database;
    if (database_ != nullptr) {
        database_->AddStatement(this);
    }
}

// A change of transaction closes any open cursor, which belongs to the old transaction; the
// prepared handle is kept.
void TIBSQL::SetTransaction(TIBTransaction* transaction) {
    if (transaction == transaction_) {
        return;
    }
    if (open_) {
        Close();
    }
    if (transaction_ != nullptr) {
        transaction_->RemoveStatement(this);
    }
    transaction_ = transaction;
    if (transaction_ != nullptr) {
        transaction_->AddStatement(this);
    }
}

void TIBSQL::CheckReady() const {
    if (database_ == nullptr || !database_->Connected()) {
        throw EIBClientError("database is not connected");
    }
    if (transaction_ == nullptr || !transaction_->Active()) {
        throw EIBClientError("transaction is not active");
    }
}

void TIBSQL::Prepare() {
    // Prepare is skipped while the current lines equal the lines last prepared, so calling it
    // before every execute costs one comparison.
    if (prepared_ && sql_.SameLines(preparedLines_)) {
        return;
    }
    CheckReady();
    if (open_) {
        Close();
    }
    // prepared_ is cleared first, so a failure anywhere below leaves the statement unprepared.
    prepared_ = false;
    const std::string text = sql_.Text();
    if (ParamCheck) {
        ReplaceParameterNames(text, processedText_, paramNames_);
    } else {
        processedText_ = text;
        paramNames_.clear();
    }
    ISC_STATUS_ARRAY status = {};
    if (handle_ == 0) {
        isc_dsql_allocate_statement(status, &database_->Handle(), &handle_);
        CheckStatus(status);
    }
    // The prepare call fills the column descriptions directly when they fit the reserved capacity.
    XSQLDA* columns = fields_.Reserve(std::max(fields_.Capacity(), InitialColumns));
    isc_dsql_prepare(status, &transaction_->Handle(), &handle_, 0, processedText_.c_str(),
                     static_cast<unsigned short>(database_->SQLDialect), columns);
    CheckStatus(status);
    DescribeColumns();
    DescribeParams();
    ReadStatementType();
    preparedLines_.resize(static_cast<size_t>(sql_.Count()));
    for (int i = 0; i < sql_.Count(); ++i) {
        preparedLines_[static_cast<size_t>(i)] = sql_[i];
    }
    prepared_ = true;
}

void TIBSQL::DescribeColumns() {
    XSQLDA* columns = fields_.Get();
    // When more columns come back than were reserved, the block grows and is described again: a
    // 20-column select with capacity 16 reserves 20 and describes again.
    if (columns->sqld > columns->sqln) {
        columns = fields_.Reserve(columns->sqld);
        ISC_STATUS_ARRAY status = {};
        isc_dsql_describe(status, &handle_, SQLDA_VERSION1, columns);
        CheckStatus(status);
    }
    fields_.BindVars(nullptr);
}

void TIBSQL::DescribeParams() {
    // The first bind describe uses at least as many slots as there are named parameters, and at
    // least one; the second describe runs only when the server reports more.
    XSQLDA* params =
        params_.Reserve(std::max({params_.Capacity(), static_cast<int>(paramNames_.size()), 1}));
    ISC_STATUS_ARRAY status = {};
    isc_dsql_describe_bind(status, &handle_, SQLDA_VERSION1, params);
    CheckStatus(status);
    if (params->sqld > params->sqln) {
        params = params_.Reserve(params->sqld);
        isc_dsql_describe_bind(status, &handle_, SQLDA_VERSION1, params);
        CheckStatus(status);
    }
    params_.BindVars(&paramNames_);
}

void TIBSQL::ReadStatementType() {
    static const char items[] = {isc_info_sql_stmt_type};
    char result[16] = {};
    ISC_STATUS_ARRAY status = {};
    isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof result, result);
    CheckStatus(status);
    statementType_ = 0;
    if (result[0] == isc_info_sql_stmt_type) {
        const short length = static_cast<short>(isc_vax_integer(result + 1, 2));
        // The reply is the item byte, a 2-byte length and the value. A reply without the item
        // leaves type 0, which ExecQuery runs through its default branch.
        statementType_ = static_cast<int>(isc_vax_integer(result + 3, length));
    }
}

void TIBSQL::Unprepare() noexcept {
    if (open_) {
        Close();
    }
    // The handle is kept; only the cached comparison is reset, so the next Prepare runs fully.
    prepared_ = false;
    preparedLines_.clear();
}

TIBXSQLDA& TIBSQL::Params() {
    Prepare();
    return params_;
}

void TIBSQL::ExecQuery() {
    if (open_) {
        Close();
    }
    Prepare();
    eof_ = true;
    recordCount_ = 0;
    // With no parameters, null is passed instead of an empty block.
    XSQLDA* input = params_.Count() > 0 ? params_.Get() : nullptr;
    ISC_STATUS_ARRAY status = {};
    switch (statementType_) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
        isc_dsql_execute(status, &transaction_->Handle(), &handle_, SQLDA_VERSION1, input);
        CheckStatus(status);
        open_ = true;
        // With GoToFirstRecordOnExecute the first row is fetched at once, so the fields hold it,
        // and an empty result sets eof_; otherwise the cursor opens before any row.
        if (GoToFirstRecordOnExecute) {
            eof_ = false;
            Next();
        } else {
            eof_ = false;
        }
        break;
    case isc_info_sql_stmt_exec_procedure:
        // A procedure's outputs come back in one call into fields_, giving one record with no
        // cursor, so open_ stays false.
        isc_dsql_execute2(status, &transaction_->Handle(), &handle_, SQLDA_VERSION1, input,
                          fields_.Count() > 0 ? fields_.Get() : nullptr);
        CheckStatus(status);
        if (fields_.Count() > 0) {
            eof_ = false;
            recordCount_ = 1;
        }
        break;
    default:
        isc_dsql_execute(status, &transaction_->Handle(), &handle_, SQLDA_VERSION1, input);
        CheckStatus(status);
        break;
    }
}

void TIBSQL::Next() {
    if (!open_) {
        throw EIBClientError("the statement has no open cursor");
    }
    if (eof_) {
        return;
    }
    ISC_STATUS_ARRAY status = {};
    const ISC_STATUS result = isc_dsql_fetch(status, &handle_, SQLDA_VERSION1, fields_.Get());
    // A fetch result of 100 marks the cursor's end: eof_ is set and recordCount_ is not
    // incremented.
    if (result == 100) {
        eof_ = true;
        return;
    }
    CheckStatus(status);
    ++recordCount_;
}

void TIBSQL::Close() {
    if (!open_) {
        return;
    }
    open_ = false;
    eof_ = true;
    ISC_STATUS_ARRAY status = {};
    // DSQL_close closes only the cursor, so the prepared statement stays usable; the status is not
    // checked, so Close never raises.
    isc_dsql_free_statement(status, &handle_, DSQL_close);
}

void TIBSQL::CloseCursorQuietly() noexcept {
    Close();
}

// The database calls this when it closes: it marks the cursor gone and drops the handle, ignoring
// any failure.
void TIBSQL::ReleaseHandle() noexcept {
    open_ = false;
    eof_ = true;
    if (handle_ != 0) {
        ISC_STATUS_ARRAY status = {};
        isc_dsql_free_statement(status, &handle_, DSQL_drop);
        handle_ = 0;
    }
    prepared_ = false;
    preparedLines_.clear();
}

// Sums the insert, update and delete counts from the records info reply; select counts are left
// out.
int64_t TIBSQL::RowsAffected() {
    if (!prepared_) {
        return 0;
    }
    static const char items[] = {isc_info_sql_records};
    char result[64] = {};
    ISC_STATUS_ARRAY status = {};
    isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof result, result);
    CheckStatus(status);
    if (result[0] != isc_info_sql_records) {
        return 0;
    }
    int64_t count = 0;
    // The reply starts with the records item and a 2-byte total length, so the sub-items begin at
    // result + 3, each an item byte, a 2-byte length and a value.
    const char* p = result + 3;
    const char* end = result + sizeof result;
    // The loop stops at isc_info_end or at the end of the buffer.
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const short length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const auto value = isc_vax_integer(p, length);
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count) {
            count += value;
        }
        p += length;
    }
    return count;
}
