-- The shop tables and the order procedure the checkout action relies on,
-- for PostgreSQL. The basket (kosik) is keyed by the web session; the order
-- procedure turns a session's basket into an order with its lines.

create table zbozi (
  IdZbozi serial primary key,
  cislo varchar(20) not null,
  nazev varchar(100) not null,
  mj varchar(10) not null default 'ks',
  cena numeric(12, 2) not null,
  -- 0: reduced VAT rate, 1: base rate, anything else: no VAT
  pdph smallint not null default 1,
  -- false: no longer sold; a basket holding it is refused
  prodej boolean not null default true
);

create table kosik (
  IdKosik serial primary key,
  sessionid uuid not null,
  IdZbozi integer not null,
  mnoz numeric(12, 3) not null check (mnoz > 0)
);
create index kosik_session on kosik (sessionid);

-- The shop's own company data, per year.
create table FIRMA (
  Rok integer primary key,
  Firma varchar(50) not null,
  Ulice varchar(40),
  PSC varchar(15),
  Obec varchar(50),
  ICO varchar(8),
  DIC varchar(14)
);

-- VAT rates in percent, from a date on.
create table I_sazbyDPH (
  DatumOd date primary key,
  snizena numeric(5, 2) not null,
  zakladni numeric(5, 2) not null
);

create table pobjedn (
  IdPObjednavky serial primary key,
  cdokl varchar(10),
  VYTVORENI timestamp not null default localtimestamp,
  sessionid uuid not null,
  IdAdresar integer,
  FIRMA varchar(50),
  FIRMA2 varchar(50),
  ULICE varchar(40),
  PSC varchar(15),
  OBEC varchar(50),
  STAT varchar(40) not null default 'Česká republika',
  ICO varchar(8),
  DIC varchar(14),
  ZASTUPCE varchar(40),
  TEL1 varchar(25),
  TEL2 varchar(25),
  FAX varchar(25),
  EMAIL varchar(50),
  DATPRIJETI timestamp not null default localtimestamp,
  DATVYRIZENI timestamp,
  forma smallint not null,
  doprava smallint not null,
  pozn varchar(999),
  UZIVATEL integer,
  prijNAZEV varchar(50),
  prijPRIJMENI varchar(50),
  prijJMENO varchar(50),
  prijULICE varchar(50),
  prijOBEC varchar(50),
  prijPSC varchar(50),
  prijEMAIL varchar(50),
  prijTELEFON varchar(50),
  prijMOBIL varchar(50),
  prijFAX varchar(50)
);
create index pobjedn_cdokl on pobjedn (cdokl, VYTVORENI);

create table Polpobj (
  IdPolPObj serial primary key,
  IdPObjednavky integer not null references pobjedn (IdPObjednavky),
  IdZbozi integer not null references zbozi (IdZbozi),
  CISLO varchar(20) not null,
  TEXT varchar(100) not null,
  CENAJEDN numeric(12, 2) not null,
  MNOZ numeric(12, 3) not null,
  MJ varchar(10) not null,
  CENA numeric(12, 2) not null
);

create sequence pobjedn_cislo;

-- Makes the order of the session's basket and empties the basket, all or
-- nothing. cisloobjedn: Null in; out the new order's number, or Null when
-- the basket is empty. A basket holding goods no longer sold is refused.
-- The basket's rows are locked first, and the order takes and removes
-- exactly those: a second call for the same basket waits for the first and
-- then finds it empty. The number is the year's two digits and the order's
-- sequence number, six digits at least and never cut.
create procedure up_create_I_POBJEDN(
  p_sessionid uuid, p_in_idadresar integer, p_ico varchar(8), p_dic varchar(14), p_nazev varchar(50),
  p_nazev2 varchar(50), p_ulice varchar(40), p_obec varchar(50), p_psc varchar(15), p_zastupce varchar(40),
  p_tel1 varchar(25), p_tel2 varchar(25), p_fax varchar(25), p_pozn varchar(999), p_email varchar(50),
  p_forma smallint, p_doprava smallint, p_uzivatel integer,
  p_prijnazev varchar(50), p_prijprijmeni varchar(50), p_prijjmeno varchar(50), p_prijulice varchar(50),
  p_prijobec varchar(50), p_prijpsc varchar(50), p_prijemail varchar(50), p_prijtelefon varchar(50),
  p_prijmobil varchar(50), p_prijfax varchar(50),
  inout cisloobjedn varchar(10))
language plpgsql as $$
declare
  new_id integer;
  basket integer[];
  seq text;
begin
  cisloobjedn := null;
  select array_agg(k.IdKosik order by k.IdKosik) into basket
    from (select IdKosik from kosik where sessionid = p_sessionid order by IdKosik for update) k;
  if basket is null then
    return;
  end if;
  if exists (select 1 from kosik k left join zbozi z on z.IdZbozi = k.IdZbozi
             where k.IdKosik = any(basket) and (z.IdZbozi is null or not z.prodej)) then
    raise exception 'Zboží z košíku již není v nabídce';
  end if;
  insert into pobjedn (sessionid, IdAdresar, FIRMA, FIRMA2, ULICE, PSC, OBEC, ICO, DIC, ZASTUPCE, TEL1, TEL2, FAX,
                       EMAIL, forma, doprava, pozn, UZIVATEL, prijNAZEV, prijPRIJMENI, prijJMENO, prijULICE,
                       prijOBEC, prijPSC, prijEMAIL, prijTELEFON, prijMOBIL, prijFAX)
  values (p_sessionid, p_in_idadresar, p_nazev, p_nazev2, p_ulice, p_psc, p_obec, p_ico, p_dic, p_zastupce, p_tel1,
          p_tel2, p_fax, p_email, p_forma, p_doprava, p_pozn, p_uzivatel, p_prijnazev, p_prijprijmeni, p_prijjmeno,
          p_prijulice, p_prijobec, p_prijpsc, p_prijemail, p_prijtelefon, p_prijmobil, p_prijfax)
  returning IdPObjednavky into new_id;
  seq := nextval('pobjedn_cislo')::text;
  cisloobjedn := to_char(localtimestamp, 'YY') || case when length(seq) < 6 then lpad(seq, 6, '0') else seq end;
  update pobjedn set cdokl = cisloobjedn where IdPObjednavky = new_id;
  insert into Polpobj (IdPObjednavky, IdZbozi, CISLO, TEXT, CENAJEDN, MNOZ, MJ, CENA)
    select new_id, z.IdZbozi, z.cislo, z.nazev, z.cena, k.mnoz, z.mj, round(z.cena * k.mnoz, 2)
    from kosik k join zbozi z on z.IdZbozi = k.IdZbozi
    where k.IdKosik = any(basket)
    order by k.IdKosik;
  delete from kosik k where k.IdKosik = any(basket);
end
$$;
