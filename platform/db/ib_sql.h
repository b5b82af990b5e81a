#pragma once

#include "platform/db/ib_error.h"

#include <ibase.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TIBDatabase;
class TIBTransaction;
class TIBSQL;
class TIBXSQLDA;

// The id of a BLOB as the server hands it out (the client library's ISC_QUAD).
using TISC_Quad = ISC_QUAD;

inline bool operator==(const TISC_Quad& a, const TISC_Quad& b) {
    return a.gds_quad_high == b.gds_quad_high && a.gds_quad_low == b.gds_quad_low;
}

// The text of a statement, one entry per line; the statement is the lines joined by line
// breaks. Clearing keeps the storage of the lines, so filling the same lines again allocates
// nothing, and a statement whose lines did not change is not prepared again.
class TIBStrings {
public:
    void Clear() { count_ = 0; }
    void Add(std::string_view line);
    // Replaces the whole text by one line per line break of text.
    void SetText(std::string_view text);
    std::string Text() const;
    int Count() const { return count_; }
    const std::string& operator[](int index) const { return lines_[static_cast<size_t>(index)]; }
    bool SameLines(const std::vector<std::string>& lines) const;

private:
    std::vector<std::string> lines_;
    int count_ = 0;
};

// One parameter or one column of a prepared statement.
// Reads: a NULL reads as 0, the empty text or a zero BLOB id. AsString of a CHAR column loses
// its trailing blanks; a number reads as its decimal text.
// Writes (parameters only): every write sets each parameter of the same name as well.
class TIBXSQLVAR {
public:
    TIBXSQLVAR() = default;
    TIBXSQLVAR(const TIBXSQLVAR&) = delete;
    TIBXSQLVAR& operator=(const TIBXSQLVAR&) = delete;

    // Column alias, or the parameter name without its colon (upper case unless quoted).
    const std::string& Name() const { return name_; }
    bool IsNull() const;
    void SetIsNull(bool value);
    // The client library's type code (SQL_TEXT, SQL_LONG, ... without the nullable bit).
    short SQLType() const;
    short SQLScale() const;

    int32_t AsInteger() const;
    void SetAsInteger(int32_t value);
    int64_t AsInt64() const;
    void SetAsInt64(int64_t value);
    double AsDouble() const;
    std::string AsString() const;
    void SetAsString(std::string_view value);
    TISC_Quad AsQuad() const;
    void SetAsQuad(const TISC_Quad& value);
    // Variants carry texts in this system.
    std::string AsVariant() const { return AsString(); }
    void SetAsVariant(std::string_view value) { SetAsString(value); }

private:
    friend class TIBXSQLDA;
    friend class TIBSQL;
    void Bind(XSQLVAR* var, std::string name);
    void AllocateColumnBuffer();
    void StoreInteger(int64_t value, short sqlType);
    void StoreString(std::string_view value);
    void StoreQuad(const TISC_Quad& value);
    void StoreNull(bool value);
    const char* Data() const { return var_->sqldata; }
    [[noreturn]] void ConversionError(const char* wanted) const;

    XSQLVAR* var_ = nullptr;
    short nullIndicator_ = 0;
    short describedType_ = 0;    // type as the server described it, without nullable bit
    short describedSubType_ = 0; // its sub-type (character set of a text)
    std::vector<char> buffer_;   // storage behind var_->sqldata; capacity is kept
    std::string name_;
    std::vector<TIBXSQLVAR*> sameName_; // the other parameters with this name
};

// The parameters or the columns of a statement, by position (0-based, order of appearance
// in the text, or select-list order) or by name (case-insensitive).
class TIBXSQLDA {
public:
    TIBXSQLDA();
    ~TIBXSQLDA();
    TIBXSQLDA(const TIBXSQLDA&) = delete;
    TIBXSQLDA& operator=(const TIBXSQLDA&) = delete;

    int Count() const { return count_; }
    TIBXSQLVAR& operator[](int index);
    // Raises EIBClientError when no entry has that name.
    TIBXSQLVAR& ByName(std::string_view name);
    TIBXSQLVAR* Find(std::string_view name);

private:
    friend class TIBSQL;
    XSQLDA* Reserve(int count);
    int Capacity();
    XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
    void BindVars(const std::vector<std::string>* names);

    std::vector<std::max_align_t> storage_; // the XSQLDA block of the client library
    std::vector<std::unique_ptr<TIBXSQLVAR>> vars_;
    int count_ = 0;
};

// A statement on one database and one transaction.
// Use: Close if Open; SQL cleared and filled; Params (prepares on first use); ExecQuery;
// read Fields / FieldByName while not Eof, Next; Close.
// With ParamCheck on, ":NAME" outside quotes and comments is a parameter. A select's ExecQuery
// fetches the first row (GoToFirstRecordOnExecute): RecordCount is then 1, or 0 without a row.
// The statement stays prepared while its text is unchanged, across transactions.
class TIBSQL {
public:
    explicit TIBSQL(TIBDatabase* database = nullptr, TIBTransaction* transaction = nullptr);
    ~TIBSQL();
    TIBSQL(const TIBSQL&) = delete;
    TIBSQL& operator=(const TIBSQL&) = delete;

    bool ParamCheck = true;
    bool GoToFirstRecordOnExecute = true;

    TIBDatabase* Database() const { return database_; }
    void SetDatabase(TIBDatabase* database);
    TIBTransaction* Transaction() const { return transaction_; }
    void SetTransaction(TIBTransaction* transaction);

    TIBStrings& SQL() { return sql_; }

    // Prepares the current text unless it is already prepared; needs an active transaction.
    void Prepare();
    // True when the current text is the prepared one.
    bool Prepared() const { return prepared_ && sql_.SameLines(preparedLines_); }
    void Unprepare() noexcept;
    TIBXSQLDA& Params();

    // Runs the statement; a select opens its cursor (an open cursor is closed first).
    void ExecQuery();
    bool Open() const { return open_; }
    // Closes the cursor; a failure to close a cursor whose attachment is gone is ignored.
    void Close();

    bool Eof() const { return eof_; }
    int RecordCount() const { return recordCount_; }
    // Fetches the next row and counts it; at the end Eof becomes true.
    void Next();

    int FieldCount() const { return fields_.Count(); }
    TIBXSQLVAR& Fields(int index) { return fields_[index]; }
    TIBXSQLVAR& FieldByName(std::string_view name) { return fields_.ByName(name); }
    // Rows changed by the last insert, update or delete.
    int64_t RowsAffected();

    isc_stmt_handle& Handle() { return handle_; }

private:
    friend class TIBDatabase;
    friend class TIBTransaction;
    void CheckReady() const;
    void DescribeColumns();
    void DescribeParams();
    void ReadStatementType();
    void CloseCursorQuietly() noexcept;
    void ReleaseHandle() noexcept; // the attachment is closing

    TIBDatabase* database_ = nullptr;
    TIBTransaction* transaction_ = nullptr;
    TIBStrings sql_;
    std::vector<std::string> preparedLines_;
    std::vector<std::string> paramNames_;
    std::string processedText_; // the prepared text with parameters as '?'
    isc_stmt_handle handle_ = 0;
    int statementType_ = 0;
    bool prepared_ = false;
    bool open_ = false;
    bool eof_ = true;
    int recordCount_ = 0;
    TIBXSQLDA params_;
    TIBXSQLDA fields_;
};
