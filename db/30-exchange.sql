-- Message exchange between the programs of the installation: registration of participant
-- addresses, requests stored for their target until it accepts them, and the event "?" plus
-- the target's registration number that tells the target to fetch.
--
-- Only an operator whose login and password match (XCHECK_OPERATOR) may post or accept, and
-- a participant accepts only the requests of an address where its operator's program has
-- started (XSTART_APP journals START with the address) and not stopped since.

CREATE GENERATOR GEN_IBN_REGISTRATION;
CREATE GENERATOR GEN_IBN_REQUEST;

CREATE TABLE IBN_ABONENTS (
    RA_ID      INTEGER NOT NULL,
    RA_ADDRESS VARCHAR(64) NOT NULL,
    RA_TIME    TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
    CONSTRAINT IBN_ABONENTS_PK PRIMARY KEY (RA_ID),
    CONSTRAINT IBN_ABONENTS_ADDRESS UNIQUE (RA_ADDRESS)
);

-- A request waits here until its target accepts it; accepting deletes it.
CREATE TABLE IBN_REQUESTS (
    RQ_ID        INTEGER NOT NULL,
    RQ_TARGET    VARCHAR(64) NOT NULL,
    RQ_SENDER_ID INTEGER NOT NULL,
    RQ_TIME      TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
    RQ_DATA      BLOB SUB_TYPE 0 NOT NULL,
    CONSTRAINT IBN_REQUESTS_PK PRIMARY KEY (RQ_ID)
);
CREATE INDEX IBN_REQUESTS_TARGET ON IBN_REQUESTS (RQ_TARGET);
CREATE INDEX IBN_OPERATOR_JOURNAL_ADDRESS ON OPERATOR_JOURNAL (J_ADDRESS);

SET TERM ^ ;

-- The enabled operator whose login and password match: one row, or none. The full check is
-- slow on purpose (an iterated hash); once it passed, the attachment keeps a short proof of
-- the password (a hash of salt and password) in its own session context, which no other
-- attachment can read, so its later calls with the same password skip the slow check.
CREATE PROCEDURE IBN_CHECK_OPERATOR (LGN VARCHAR(32), PSW VARCHAR(32))
RETURNS (OP_ID INTEGER)
AS
    DECLARE SALT VARCHAR(36) CHARACTER SET ASCII;
    DECLARE PROOF VARCHAR(24);
    DECLARE PROOF_KEY VARCHAR(40);
BEGIN
    SELECT OP_ID, OP_SALT FROM OPERATORS WHERE OP_LOGIN = :LGN AND OP_DISABLED = 0
        INTO :OP_ID, :SALT;
    IF (OP_ID IS NULL) THEN
        EXIT;
    PROOF = HASH(CAST(SALT AS VARCHAR(36) CHARACTER SET OCTETS)
                 || CAST(COALESCE(PSW, '') AS VARCHAR(32) CHARACTER SET OCTETS));
    PROOF_KEY = 'IBN_PROOF_' || OP_ID;
    IF (RDB$GET_CONTEXT('USER_SESSION', PROOF_KEY) = PROOF) THEN
    BEGIN
        SUSPEND;
        EXIT;
    END
    IF (EXISTS (SELECT 1 FROM XCHECK_OPERATOR(:LGN, :PSW) C WHERE C.OP_ID = :OP_ID)) THEN
    BEGIN
        RDB$SET_CONTEXT('USER_SESSION', PROOF_KEY, PROOF);
        SUSPEND;
    END
END^

-- MODE 0 registers ADDRESS (again) and returns its registration number; MODE 2 removes the
-- registration and returns the number it had. -1 for an unknown address or mode, and for an
-- address at which this attachment has not started a program (XSTART_APP marks it in the
-- attachment's session context, XSTOP_APP clears it): the call carries no credentials, so
-- no attachment may take over or remove another's participant.
CREATE PROCEDURE IBN_REGISTRATION (
    LGN VARCHAR(32),
    PSW VARCHAR(32),
    MODE INTEGER,
    ADDRESS VARCHAR(64))
RETURNS (RVALUE INTEGER)
AS
BEGIN
    RVALUE = -1;
    IF (ADDRESS IS NULL OR RDB$GET_CONTEXT('USER_SESSION', 'IBN_STARTED_' || ADDRESS) IS NULL)
    THEN
    BEGIN
        SUSPEND;
        EXIT;
    END
    SELECT RA_ID FROM IBN_ABONENTS WHERE RA_ADDRESS = :ADDRESS INTO :RVALUE;
    IF (MODE = 0 AND RVALUE < 0 AND ADDRESS IS NOT NULL AND ADDRESS <> '') THEN
    BEGIN
        RVALUE = NEXT VALUE FOR GEN_IBN_REGISTRATION;
        INSERT INTO IBN_ABONENTS (RA_ID, RA_ADDRESS) VALUES (:RVALUE, :ADDRESS);
    END
    ELSE IF (MODE = 2 AND RVALUE >= 0) THEN
        DELETE FROM IBN_ABONENTS WHERE RA_ID = :RVALUE;
    ELSE IF (MODE <> 0) THEN
        RVALUE = -1;
    SUSPEND;
END^

-- Stores the frames of DATA for the participant at ADDRESS and posts its event. RVALUE: the
-- request's number (> 0); -1 unknown target, -2 refused sender, -3 no data.
CREATE PROCEDURE IBN_POSTREQUEST (
    LGN VARCHAR(32),
    PSW VARCHAR(32),
    ADDRESS VARCHAR(64),
    DATA BLOB SUB_TYPE 0)
RETURNS (RVALUE INTEGER)
AS
    DECLARE SENDER INTEGER;
    DECLARE TARGET INTEGER;
BEGIN
    SELECT OP_ID FROM IBN_CHECK_OPERATOR(:LGN, :PSW) INTO :SENDER;
    SELECT RA_ID FROM IBN_ABONENTS WHERE RA_ADDRESS = :ADDRESS INTO :TARGET;
    IF (SENDER IS NULL) THEN
        RVALUE = -2;
    ELSE IF (TARGET IS NULL) THEN
        RVALUE = -1;
    ELSE IF (DATA IS NULL OR OCTET_LENGTH(DATA) = 0) THEN
        RVALUE = -3;
    ELSE
    BEGIN
        RVALUE = NEXT VALUE FOR GEN_IBN_REQUEST;
        INSERT INTO IBN_REQUESTS (RQ_ID, RQ_TARGET, RQ_SENDER_ID, RQ_DATA)
            VALUES (:RVALUE, :ADDRESS, :SENDER, :DATA);
        POST_EVENT '?' || TARGET;
    END
    SUSPEND;
END^

-- Hands the requests waiting for ADDRESS to its participant: RVALUE the number of requests
-- and RQ_DATA their frames back to back, oldest first; the requests are deleted, so each is
-- delivered once (a second accept of the same requests in parallel fails on the delete).
-- RVALUE 0 when none waits; -2 refused operator; -3 the operator has no program started at
-- ADDRESS.
CREATE PROCEDURE IBN_ACCEPTREQUEST (
    LGN VARCHAR(32),
    PSW VARCHAR(32),
    ADDRESS VARCHAR(64))
RETURNS (RVALUE INTEGER, RQ_DATA BLOB SUB_TYPE 0)
AS
    DECLARE OPERATOR INTEGER;
    DECLARE LAST_KIND VARCHAR(8);
    DECLARE ID INTEGER;
    DECLARE PART BLOB SUB_TYPE 0;
BEGIN
    RVALUE = 0;
    RQ_DATA = NULL;
    SELECT OP_ID FROM IBN_CHECK_OPERATOR(:LGN, :PSW) INTO :OPERATOR;
    IF (OPERATOR IS NULL) THEN
    BEGIN
        RVALUE = -2;
        SUSPEND;
        EXIT;
    END
    SELECT FIRST 1 J_KIND FROM OPERATOR_JOURNAL
        WHERE J_ADDRESS = :ADDRESS AND OP_ID = :OPERATOR AND J_KIND IN ('START', 'STOP')
        ORDER BY J_ID DESC
        INTO :LAST_KIND;
    IF (LAST_KIND IS DISTINCT FROM 'START') THEN
    BEGIN
        RVALUE = -3;
        SUSPEND;
        EXIT;
    END
    FOR SELECT RQ_ID, RQ_DATA FROM IBN_REQUESTS WHERE RQ_TARGET = :ADDRESS ORDER BY RQ_ID
        INTO :ID, :PART
    DO
    BEGIN
        DELETE FROM IBN_REQUESTS WHERE RQ_ID = :ID;
        RQ_DATA = COALESCE(RQ_DATA, CAST('' AS BLOB SUB_TYPE 0)) || PART;
        RVALUE = RVALUE + 1;
    END
    SUSPEND;
END^

SET TERM ; ^
COMMIT;
