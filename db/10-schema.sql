-- The access-control tables the converter reads and rewrites.
-- Applied in dialect 3 (BIGINT); the database is switched to dialect 1 afterwards.

CREATE TABLE AGROUPS (
    AG_ID   INTEGER,
    AG_NAME VARCHAR(64),
    CONSTRAINT AGROUPS_AG_ID UNIQUE (AG_ID)
);

CREATE GENERATOR GEN_OWNER_ID;

CREATE TABLE OWNER (
    OW_ID         INTEGER NOT NULL,
    OW_FIRSTNAME  VARCHAR(40),
    OW_MIDDLENAME VARCHAR(40),
    OW_LASTNAME   VARCHAR(40),
    CONSTRAINT OWNER_PK PRIMARY KEY (OW_ID)
);

-- The newest owner is the first row of this index: no sort for ORDER BY OW_ID DESC.
CREATE DESCENDING INDEX OWNER_OW_ID_DESC ON OWNER (OW_ID);

SET TERM ^ ;
CREATE TRIGGER OWNER_BI FOR OWNER ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    NEW.OW_ID = NEXT VALUE FOR GEN_OWNER_ID;
END^
SET TERM ; ^

-- CA_VALUE is a 64-bit integer: created here in dialect 3, it keeps every 64-bit value exactly
-- for dialect-1 clients too (they see it as SQL_INT64).
CREATE TABLE CARDS (
    CA_OW_ID INTEGER,
    CA_AG_ID INTEGER,
    CA_VALUE BIGINT
);
CREATE INDEX CARDS_CA_OW_ID ON CARDS (CA_OW_ID);

-- Card definitions of the access-control system; the converter only empties this table.
CREATE TABLE CARDSDEF (
    CD_ID    INTEGER,
    CD_VALUE BIGINT,
    CD_NAME  VARCHAR(64)
);

COMMIT;
