-- Demo data: access groups and the demo operator DEMO with the password demo.
INSERT INTO AGROUPS (AG_ID, AG_NAME) VALUES (1, 'Сотрудники');
INSERT INTO AGROUPS (AG_ID, AG_NAME) VALUES (2, 'Посетители');
INSERT INTO AGROUPS (AG_ID, AG_NAME) VALUES (3, 'Охрана');
INSERT INTO AGROUPS (AG_ID, AG_NAME) VALUES (4, 'Администрация');
EXECUTE PROCEDURE XSET_OPERATOR('DEMO', 'demo', 'Демонстрационный оператор', 1, 1);
COMMIT;
